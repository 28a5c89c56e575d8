// The bit pattern of a double as two 32-bit halves, the one way the frame
// takes a double apart and puts it together again. Halves of 32 bits keep
// the 16-bit build free of 64-bit helpers.
#ifndef FRAME_DOUBLE_BITS_H
#define FRAME_DOUBLE_BITS_H

#include <stdint.h>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "a double is read as two little-endian halves");

struct DoubleBits {
  uint32_t low;   // the low 32 bits of the fraction
  uint32_t high;  // sign, 11 exponent bits, the high 20 bits of the fraction
};

// Both views of the same eight bytes.
union DoublePattern {
  double value;
  DoubleBits bits;
};

inline DoubleBits bitsOf(double value) {
  DoublePattern pattern;
  pattern.value = value;
  return pattern.bits;
}

inline double doubleOf(DoubleBits bits) {
  DoublePattern pattern;
  pattern.bits = bits;
  return pattern.value;
}

// The exponent field as stored: 0 for zero and subnormals, 7FFh for
// infinities and NaNs, otherwise the exponent plus 1023.
inline int32_t biasedExponent(DoubleBits bits) {
  return static_cast<int32_t>((bits.high >> 20) & 0x7FF);
}

#endif
