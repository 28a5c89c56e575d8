// The real type's arithmetic. Every result is checked against the range of
// the real type, so no formula needs a check of its own.
#include "platform/platform.h"
#include "platform/stop_codes.h"
#include "frame/double_bits.h"
#include "frame/fault_handler.h"
#include "frame/log_exp.h"
#include "frame/numeric.h"

// (2 - 2^-39) * 2^126 = 2^127 - 2^87, and 2^-128.
const double kLargestReal = 0x1p127 - 0x1p87;
const double kSmallestReal = 0x1p-128;

namespace {

const double kLogSmallResult = 1.0 / 67108864.0;  // 2^-26
const double kExpLimit = 88.029691931113054;      // 127 ln 2

// A magnitude below the smallest, negative zero included, comes back as plain 0.0, so a stored
// zero carries no sign.
double inRange(double result) {
  double magnitude = __builtin_fabs(result);
  if (magnitude > kLargestReal) arithmeticFault(kStopOverflow);
  if (magnitude < kSmallestReal) return 0.0;
  return result;
}

// The real of a computed result: first the double, then the range check.
Real resultOf(double value) { return Real(asDouble(value)); }

}  // namespace

// The volatile store and reload push the value through memory as a 64-bit double, which drops
// whatever extra range or precision a register held.
double asDouble(double value) {
  volatile double stored = value;
  return stored;
}

Real::Real(double value) : value_(inRange(value)) {}

Real operator+(Real a, Real b) { return resultOf(a.value() + b.value()); }
Real operator-(Real a, Real b) { return resultOf(a.value() - b.value()); }
Real operator*(Real a, Real b) { return resultOf(a.value() * b.value()); }
Real operator-(Real a) { return resultOf(0.0 - a.value()); }

// The divisor is tested before dividing: x / 0 would be infinite, which the range check reports as
// overflow instead.
Real operator/(Real a, Real b) {
  if (b.value() == 0.0) arithmeticFault(kStopDivisionByZero);
  return resultOf(a.value() / b.value());
}

bool operator==(Real a, Real b) { return a.value() == b.value(); }
bool operator<=(Real a, Real b) { return a.value() <= b.value(); }

Real square(Real x) { return x * x; }

Real squareRoot(Real x) {
  if (x.value() < 0.0) arithmeticFault(kStopInvalidOperation);
  if (x.value() == 0.0) return Real();
  return resultOf(platform::squareRoot(x.value()));
}

// Close to 1 the result collapses to zero: x = 1 + 2^-30 has a logarithm near 2^-30, below 2^-26.
Real naturalLog(Real x) {
  if (x.value() <= 0.0) arithmeticFault(kStopInvalidOperation);
  double result = asDouble(logarithmOf(x.value()));
  if (result < kLogSmallResult && result > -kLogSmallResult) return Real();
  return Real(result);
}

// The lower limit faults as overflow too; inside it e^x stays above about 2^-127, so no result is
// flushed to zero.
Real exponential(Real x) {
  if (x.value() >= kExpLimit || x.value() <= -kExpLimit) arithmeticFault(kStopOverflow);
  return resultOf(exponentialOf(x.value()));
}

// The sign bit is untouched, hence the cut toward zero: -5.75 has exponent 2 and 50 fraction bits,
// so the low word and 18 bits of the high word are cleared, leaving -5.
Real wholePart(Real x) {
  // Clears the fraction bits of the double.
  DoubleBits bits = bitsOf(x.value());
  int32_t exponent = biasedExponent(bits) - 1023;
  if (exponent < 0) return Real();
  if (exponent >= 52) return x;
  int32_t fractionBits = 52 - exponent;
  // Splitting at 32 keeps both shift counts below the word size, 0 to 20 here and 1 to 31 in the
  // other branch.
  if (fractionBits >= 32) {
    bits.low = 0;
    bits.high &= ~((uint32_t(1) << (fractionBits - 32)) - 1);
  } else {
    bits.low &= ~((uint32_t(1) << fractionBits) - 1);
  }
  return Real(doubleOf(bits));
}
