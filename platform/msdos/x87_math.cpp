// The mathematics of the platform seam on the x87: ln, e^x and the square
// root with the x87's own instructions. Part of the MS-DOS platform; the x87
// check build of the POSIX programs (Linux on i686) uses it too, so that the
// same code runs on a real x87 there.
#include "platform/platform.h"

namespace platform {

// The transcendental steps run at the x87's full 64-bit precision (control
// word 037Fh inside the asm, 027Fh again after it) and the result is
// rounded once to double. Under DOSBox, whose x87 computes in double, the
// logarithm and exponential stay within one unit in the last place.

namespace {

const uint16_t kFullPrecision = 0x037F;
const uint16_t kDoublePrecision = 0x027F;

double roundToDouble(long double value) {
  volatile double stored = static_cast<double>(value);
  return stored;
}

// ln 2 in two parts: n * kLn2High is exact for |n| < 2^20.
const double kLn2High = 6.93147180369123816490e-01;  // 3FE62E42 FEE00000
const double kLn2Low = 1.90821492927058770002e-10;   // 3DEA39EF 35793C76

}  // namespace

double naturalLog(double x) {
  long double result;
  // fyl2x: ST(1) * log2(ST(0)) with ST(0) = x and ST(1) = ln 2.
  asm volatile(
      "fldcw %[full]\n\t"
      "fldln2\n\t"
      "fxch\n\t"
      "fyl2x\n\t"
      "fldcw %[normal]"
      : "=t"(result)
      : "0"(static_cast<long double>(x)), [full] "m"(kFullPrecision),
        [normal] "m"(kDoublePrecision)
      : "st(1)");
  return roundToDouble(result);
}

double exponential(double x) {
  // e^x = 2^n * e^r with n the integer nearest to x / ln 2 and
  // r = x - n ln 2 in [-0.35, 0.35], taken in two steps so that no bits of r
  // are lost; then e^r = 2^f with f = r * log2(e) in [-0.5, 0.5], the range
  // of f2xm1, and fscale multiplies by 2^n exactly.
  long double nearest;
  asm volatile("fldl2e\n\tfmulp\n\tfrndint"
               : "=t"(nearest)
               : "0"(static_cast<long double>(x))
               : "st(1)");
  double n = roundToDouble(nearest);
  double r = (x - n * kLn2High) - n * kLn2Low;
  long double result;
  asm volatile(
      "fldcw %[full]\n\t"
      "fldl2e\n\t"
      "fmulp\n\t"       // f, n
      "f2xm1\n\t"       // 2^f - 1, n
      "fld1\n\t"
      "faddp\n\t"       // 2^f, n
      "fscale\n\t"      // 2^f * 2^n, n
      "fstp %%st(1)\n\t"
      "fldcw %[normal]"
      : "=t"(result)
      : "0"(static_cast<long double>(r)), "u"(static_cast<long double>(n)),
        [full] "m"(kFullPrecision), [normal] "m"(kDoublePrecision)
      : "st(1)", "st(2)");
  return roundToDouble(result);
}

double squareRoot(double x) {
  // At 53-bit precision fsqrt rounds exactly as the IEEE double root.
  double result;
  asm volatile("fsqrt" : "=t"(result) : "0"(x));
  return roundToDouble(result);
}

}  // namespace platform
