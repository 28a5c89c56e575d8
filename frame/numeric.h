// The command frame's numbers: the real type with its checked arithmetic,
// and the conversion of reals and integers from and to text.
#ifndef FRAME_NUMERIC_H
#define FRAME_NUMERIC_H

#include <stdint.h>

#include "frame/text.h"

// Range of the real type: its largest value, (2 - 2^-39) * 2^126, and its
// smallest positive one, 2^-128. Results between -smallest and +smallest
// become the plain zero; results beyond the largest are a fault.
extern const double kLargestReal;
extern const double kSmallestReal;

// The double that value rounds to, read back from memory. An x87 holds a
// result in its register with a wider exponent range (and, at its full
// precision, more bits) than a double; each result of the real arithmetic
// and of the number reading passes through here before its range check and
// before the next operation uses it, so every FPU gives the same bits.
double asDouble(double value);

// A real number held in an IEEE double whose every operation keeps to the
// range above; an operation beyond its limit is a fault (arithmeticFault,
// frame/fault_handler.h) with the fault's stop code (platform/stop_codes.h).
class Real {
 public:
  constexpr Real() : value_(0) {}
  Real(double value);  // NOLINT: constants are written as plain decimals
  constexpr double value() const { return value_; }

 private:
  double value_;
};

Real operator+(Real a, Real b);
Real operator-(Real a, Real b);
Real operator*(Real a, Real b);
Real operator/(Real a, Real b);  // a zero divisor: kStopDivisionByZero
Real operator-(Real a);

bool operator==(Real a, Real b);
bool operator<=(Real a, Real b);

Real square(Real x);
Real squareRoot(Real x);   // x < 0: kStopInvalidOperation
Real naturalLog(Real x);   // x <= 0: kStopInvalidOperation; |result| < 2^-26 gives 0
Real exponential(Real x);  // |x| >= 127 ln 2: kStopOverflow
Real wholePart(Real x);    // cut toward zero

// Converts text to a real. errorPosition is 0 on success, otherwise the
// 1-based place where the conversion failed; the value is then 0.
Real parseReal(const Text& text, int16_t& errorPosition);

// Fixed-point text of value with the given decimals (0 to 11), right-aligned
// in a field of width; the field grows, nothing is cut.
Text formatReal(Real value, int16_t width, int16_t decimals);

// Decimal text of value, right-aligned in a field of width.
Text formatInteger(int32_t value, int16_t width);

#endif
