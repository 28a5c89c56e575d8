// The decimal digits of a double, for the frame's number formatting (and its
// tests); no program calls it.
#ifndef FRAME_DECIMAL_DIGITS_H
#define FRAME_DECIMAL_DIGITS_H

#include <stdint.h>

// The first 12 significant decimal digits of |value| (cut, not rounded) as
// digits 0..9, and the decimal exponent E with 10^E <= |value| < 10^(E+1).
// For 0 all digits are 0 and E is 0.
void decimalDigitRow(double value, unsigned char row[12], int16_t& exponent);

#endif
