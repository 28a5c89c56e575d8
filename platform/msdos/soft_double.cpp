// IEEE double arithmetic in integer code (see soft_double.h). Every result
// is formed exactly enough to round once: a significand with ten bits below
// the 53 it keeps, the lowest of them sticky (set when anything nonzero was
// shifted out), then rounded to nearest with ties to even. Written for size
// in 16-bit code: one-bit shifts in loops rather than wide shifts, and one
// rounding routine for every operation.
#include "platform/msdos/soft_double.h"

namespace {

typedef uint64_t Bits;

const Bits kSign = Bits(1) << 63;
const Bits kHidden = Bits(1) << 52;
const Bits kFraction = kHidden - 1;
const Bits kInfinity = Bits(0x7FF) << 52;
const Bits kQuiet = Bits(1) << 51;
const Bits kDefaultNaN = kSign | kInfinity | kQuiet;
const Bits kTopBit = Bits(1) << 62;

Bits bitsOf(double value) {
  Bits bits;
  __builtin_memcpy(&bits, &value, sizeof bits);
  return bits;
}

double doubleOf(Bits bits) {
  double value;
  __builtin_memcpy(&value, &bits, sizeof value);
  return value;
}

bool isNaN(Bits bits) { return (bits << 1) > (kInfinity << 1); }

// One step right, the bit shifted out kept in bit 0 (sticky).
Bits halveSticky(Bits value) { return (value >> 1) | (static_cast<uint32_t>(value) & 1u); }

// The significand of a finite nonzero operand with its leading 1 at bit 62,
// and in exponent its exponent: the operand is significand * 2^(exponent -
// 1085).
Bits unpack(Bits bits, int16_t& exponent) {
  exponent = static_cast<int16_t>(bits >> 52) & 0x7FF;
  Bits significand = bits & kFraction;
  if (exponent != 0) {
    significand |= kHidden;
  } else {
    exponent = 1;  // a subnormal: normalised below
  }
  significand <<= 10;
  while (significand < kTopBit) {
    significand <<= 1;
    --exponent;
  }
  return significand;
}

// The double nearest to significand * 2^(exponent - 1085), for a
// significand below 2^63; beyond the largest finite it is infinity, below
// the normal range it is rounded as a subnormal.
Bits roundAndPack(Bits sign, int16_t exponent, Bits significand) {
  if (significand == 0) return sign;
  while (significand < kTopBit) {
    significand <<= 1;
    --exponent;
  }
  if (exponent >= 0x7FF) return sign | kInfinity;
  if (exponent < 1) {
    // Past 64 steps only the sticky bit is left anyway.
    if (exponent < -64) exponent = -64;
    for (; exponent < 1; ++exponent) significand = halveSticky(significand);
  }
  uint16_t rest = static_cast<uint16_t>(significand) & 0x3FF;
  significand = (significand + 0x200) >> 10;
  if (rest == 0x200) significand &= ~Bits(1);
  // A carry out of the significand moves into the exponent, up to infinity;
  // a subnormal that rounds up to 2^52 becomes the smallest normal.
  return sign | ((Bits(exponent - 1) << 52) + significand);
}

// What an operation gives for operands of these kinds (NaNs are taken
// first): computed, or one of the fixed answers.
enum Kind : uint8_t { kZero, kFinite, kInfinite, kNotANumber };
enum Answer : uint8_t {
  kCompute,
  kFirst,         // the first operand as it is
  kSecond,        // the second operand as it is
  kSignedZero,    // zero with the sign of the product or quotient
  kSignedInfinity,
  kInvalid,       // the default NaN
  kZeroSum,       // the sum of two zeros: -0 only from two -0
  kInfinitySum,   // the sum of two infinities: NaN unless of one sign
};
enum Operation : uint8_t { kAdd, kMultiply, kDivide, kSubtract };

const uint8_t kAnswers[3][3][3] = {
    // addition, by the kinds of a and b: zero, finite, infinite
    {{kZeroSum, kSecond, kSecond}, {kFirst, kCompute, kSecond}, {kFirst, kFirst, kInfinitySum}},
    // multiplication
    {{kSignedZero, kSignedZero, kInvalid},
     {kSignedZero, kCompute, kSignedInfinity},
     {kInvalid, kSignedInfinity, kSignedInfinity}},
    // division
    {{kInvalid, kSignedZero, kSignedZero},
     {kSignedInfinity, kCompute, kSignedZero},
     {kSignedInfinity, kSignedInfinity, kInvalid}},
};

__attribute__((noinline)) uint8_t kindOf(Bits bits) {
  // The high half's magnitude, its lowest bit also set by a nonzero low half.
  uint32_t key = (static_cast<uint32_t>(bits >> 32) & 0x7FFFFFFF) | (static_cast<uint32_t>(bits) != 0);
  if (key == 0) return kZero;
  if (key < 0x7FF00000) return kFinite;
  return key == 0x7FF00000 ? kInfinite : kNotANumber;
}

// The four operations in one routine, so that they share the handling of
// special operands and the rounding (each entry point jumps to operate).
Bits arithmeticBits(uint8_t operation, double first, double second) {
  Bits a = bitsOf(first);
  Bits b = bitsOf(second);
  uint8_t kindA = kindOf(a);
  uint8_t kindB = kindOf(b);
  if (kindA == kNotANumber) return a | kQuiet;
  if (kindB == kNotANumber) return b | kQuiet;
  if (operation == kSubtract) {
    b ^= kSign;
    operation = kAdd;
  }
  Bits sign = (a ^ b) & kSign;
  switch (kAnswers[operation][kindA][kindB]) {
    case kFirst:
      return a;
    case kSecond:
      return b;
    case kSignedZero:
      return sign;
    case kSignedInfinity:
      return sign | kInfinity;
    case kInvalid:
      return kDefaultNaN;
    case kZeroSum:
      return a & b;
    case kInfinitySum:
      return sign ? kDefaultNaN : a;
  }
  if (operation == kAdd && (a << 1) < (b << 1)) {  // the larger magnitude first
    Bits larger = b;
    b = a;
    a = larger;
  }
  int16_t exponent;
  int16_t exponentB;
  Bits sa = unpack(a, exponent);
  Bits sb = unpack(b, exponentB);
  Bits result = 0;
  if (operation == kAdd) {
    int16_t distance = static_cast<int16_t>(exponent - exponentB);
    ++exponent;  // one bit of headroom for the carry of a sum
    sa >>= 1;
    sb >>= 1;
    for (; distance > 0 && sb > 1; --distance) sb = halveSticky(sb);
    result = sign ? sa - sb : sa + sb;
    if (result == 0) return 0;  // x - x is +0
    sign = a & kSign;
  } else if (operation == kMultiply) {
    exponent = static_cast<int16_t>(exponent + exponentB - 1022);
    // Shift and add over the 53 bits of b: sa * (sb >> 10) / 2^53, sticky.
    sb >>= 10;
    for (int16_t i = 0; i < 53; ++i) {
      if (sb & 1) result += sa;
      result = halveSticky(result);
      sb >>= 1;
    }
  } else {
    exponent = static_cast<int16_t>(exponent - exponentB + 1023);
    // Long division, one quotient bit a step: sa / sb * 2^62, sticky.
    for (int16_t i = 0; i < 63; ++i) {
      result <<= 1;
      if (sa >= sb) {
        sa -= sb;
        result |= 1;
      }
      sa <<= 1;
    }
    result |= sa != 0;
  }
  return roundAndPack(sign, exponent, result);
}

// Same arguments and result as the entry points, which end in a jump here.
__attribute__((noinline)) double operate(uint8_t operation, double first, double second) {
  return doubleOf(arithmeticBits(operation, first, second));
}

Bits squareRoot(Bits a) {
  if (isNaN(a)) return a | kQuiet;
  if ((a << 1) == 0) return a;  // the root of -0 is -0
  if (a & kSign) return kDefaultNaN;
  if (a == kInfinity) return a;
  int16_t exponent;
  Bits pending = unpack(a, exponent);
  // An odd exponent leaves an even power of two, whose root is exact.
  if ((exponent & 1) == 0) {
    pending <<= 1;
    --exponent;
  }
  // The root of pending * 2^60, a pair of radicand bits a step: its 62
  // bits begin with a 1 at bit 61.
  Bits remainder = 0;
  Bits root = 0;
  for (int16_t i = 0; i < 62; ++i) {
    remainder = (remainder << 2) | (pending >> 62);
    pending <<= 2;
    Bits trial = (root << 2) | 1;
    root <<= 1;
    if (remainder >= trial) {
      remainder -= trial;
      root |= 1;
    }
  }
  return roundAndPack(0, static_cast<int16_t>((exponent + 1025) / 2), root | (remainder != 0));
}

// By the sign of a - b, which is zero only for equal operands (subnormals
// keep every difference) and keeps its sign when it overflows. Its NaN
// means a NaN operand, or two infinities of one sign, which are equal.
int32_t compare(int32_t unordered, double first, double second) {
  Bits difference = bitsOf(operate(kSubtract, first, second));
  uint8_t kind = kindOf(difference);
  if (kind == kNotANumber) {
    return kindOf(bitsOf(first)) == kNotANumber || kindOf(bitsOf(second)) == kNotANumber
               ? unordered
               : 0;
  }
  if (kind == kZero) return 0;
  return (difference & kSign) ? -1 : 1;
}

// trunc(|value|) for |value| < 2^32, from its bits.
uint32_t wholeMagnitude(Bits bits) {
  int16_t exponent = static_cast<int16_t>(bits >> 52) & 0x7FF;
  if (exponent < 1023) return 0;
  // The 32 bits from the leading 1 on, then the rest of the distance.
  uint32_t top = static_cast<uint32_t>(((bits & kFraction) | kHidden) >> 21);
  return top >> (1054 - exponent);
}

}  // namespace

extern "C" {

double softDoubleAdd(double a, double b) { return operate(kAdd, a, b); }
double softDoubleSubtract(double a, double b) { return operate(kSubtract, a, b); }
double softDoubleMultiply(double a, double b) { return operate(kMultiply, a, b); }
double softDoubleDivide(double a, double b) { return operate(kDivide, a, b); }

double softDoubleSquareRoot(double a) { return doubleOf(squareRoot(bitsOf(a))); }

int32_t softDoubleCompare(double a, double b) { return compare(1, a, b); }
int32_t softDoubleCompareUnorderedLess(double a, double b) { return compare(-1, a, b); }

int32_t softDoubleUnordered(double a, double b) { return compare(2, a, b) == 2; }

double softDoubleFromInt32(int32_t value) {
  Bits sign = value < 0 ? kSign : 0;
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  return doubleOf(roundAndPack(sign, 1085, magnitude));
}

double softDoubleFromUint32(uint32_t value) { return doubleOf(roundAndPack(0, 1085, value)); }

int32_t softDoubleToInt32(double value) {
  Bits bits = bitsOf(value);
  // From 2^31 on, and for infinities and NaNs: 80000000h, which is also
  // the right answer for -2^31.
  if ((bits << 1) >= (Bits(1023 + 31) << 53)) return INT32_MIN;
  uint32_t magnitude = wholeMagnitude(bits);
  return static_cast<int32_t>((bits & kSign) ? 0u - magnitude : magnitude);
}

uint32_t softDoubleToUint32(double value) {
  Bits bits = bitsOf(value);
  if (bits & kSign) return 0;
  return wholeMagnitude(bits);
}

}  // extern "C"

// The MS-DOS build links these under the names that g++ -msoft-float calls.
#ifdef VANTOR_SOFT_DOUBLE_LIBCALLS
extern "C" {
double __adddf3(double, double) __attribute__((alias("softDoubleAdd")));
double __subdf3(double, double) __attribute__((alias("softDoubleSubtract")));
double __muldf3(double, double) __attribute__((alias("softDoubleMultiply")));
double __divdf3(double, double) __attribute__((alias("softDoubleDivide")));
int32_t __eqdf2(double, double) __attribute__((alias("softDoubleCompare")));
int32_t __nedf2(double, double) __attribute__((alias("softDoubleCompare")));
int32_t __ltdf2(double, double) __attribute__((alias("softDoubleCompare")));
int32_t __ledf2(double, double) __attribute__((alias("softDoubleCompare")));
int32_t __gtdf2(double, double) __attribute__((alias("softDoubleCompareUnorderedLess")));
int32_t __gedf2(double, double) __attribute__((alias("softDoubleCompareUnorderedLess")));
int32_t __unorddf2(double, double) __attribute__((alias("softDoubleUnordered")));
double __floatsidf(int32_t) __attribute__((alias("softDoubleFromInt32")));
double __floatunsidf(uint32_t) __attribute__((alias("softDoubleFromUint32")));
int32_t __fixdfsi(double) __attribute__((alias("softDoubleToInt32")));
uint32_t __fixunsdfsi(double) __attribute__((alias("softDoubleToUint32")));
}
#endif
