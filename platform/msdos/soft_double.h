// IEEE double arithmetic in integer code, for processors without a
// coprocessor: add, subtract, multiply, divide, compare, the conversions to
// and from 32-bit integers and the square root, each rounded to nearest
// (ties to even) exactly as an IEEE double unit rounds, subnormals included.
// NaNs follow the SSE unit's rules (the first NaN operand, quieted; an
// invalid operation gives the negative quiet NaN FFF8000000000000h).
//
// The MS-DOS build compiles with -msoft-float and links these under the
// names of the compiler's soft-float routines; the tests compile them
// natively and compare them bit for bit with the hardware.
#ifndef PLATFORM_MSDOS_SOFT_DOUBLE_H
#define PLATFORM_MSDOS_SOFT_DOUBLE_H

#include <stdint.h>

extern "C" {

double softDoubleAdd(double a, double b);
double softDoubleSubtract(double a, double b);
double softDoubleMultiply(double a, double b);
double softDoubleDivide(double a, double b);
double softDoubleSquareRoot(double a);

// -1, 0 or 1 for a < b, a == b, a > b (+0 equals -0). Unordered (a NaN
// operand) gives 1 from the first, -1 from the second, as the compiler's
// comparison routines need for <, <= and for >, >=.
int32_t softDoubleCompare(double a, double b);
int32_t softDoubleCompareUnorderedLess(double a, double b);
// Nonzero when either operand is a NaN.
int32_t softDoubleUnordered(double a, double b);

double softDoubleFromInt32(int32_t value);
double softDoubleFromUint32(uint32_t value);
// Cut toward zero. Out of range and NaN give 80000000h, as the SSE unit;
// the unsigned one is defined only from 0 up to below 2^32.
int32_t softDoubleToInt32(double value);
uint32_t softDoubleToUint32(double value);

}  // extern "C"

#endif
