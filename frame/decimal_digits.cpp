// The exact decimal digits of a double, for printing. A double is an integer
// times a power of two; times 5^k that power becomes a power of ten, so the
// digits come from one big integer held in 16-bit limbs (16-bit limbs keep
// every step inside 32-bit arithmetic, which the 16-bit build has natively).
#include "frame/decimal_digits.h"
#include "frame/double_bits.h"
#include "frame/numeric.h"

namespace {

// 2^53 * 5^1074, the largest product any double needs, has about 2547 bits.
const int16_t kLimbs = 162;
const int16_t kMaxDigits = 780;

struct BigInteger {
  uint16_t limb[kLimbs];  // least significant first
  int16_t used;
};

void multiplyBy(BigInteger& number, uint16_t factor) {
  uint32_t carry = 0;
  for (int16_t i = 0; i < number.used; ++i) {
    uint32_t product = uint32_t(number.limb[i]) * factor + carry;
    number.limb[i] = static_cast<uint16_t>(product & 0xFFFF);
    carry = product >> 16;
  }
  if (carry != 0) number.limb[number.used++] = static_cast<uint16_t>(carry);
}

// Divides in place and returns the remainder.
uint16_t divideBy(BigInteger& number, uint16_t divisor) {
  uint32_t remainder = 0;
  for (int16_t i = static_cast<int16_t>(number.used - 1); i >= 0; --i) {
    uint32_t current = (remainder << 16) | number.limb[i];
    number.limb[i] = static_cast<uint16_t>(current / divisor);
    remainder = current % divisor;
  }
  while (number.used > 0 && number.limb[number.used - 1] == 0) --number.used;
  return static_cast<uint16_t>(remainder);
}

}  // namespace

void decimalDigitRow(double value, unsigned char row[12], int16_t& exponent) {
  for (int i = 0; i < 12; ++i) row[i] = 0;
  exponent = 0;
  if (value == 0.0 || value != value) return;
  DoubleBits bits = bitsOf(value);
  uint32_t low = bits.low;
  uint32_t high = bits.high & 0xFFFFF;
  int32_t biased = biasedExponent(bits);
  if (biased == 0x7FF) return;  // not a finite number: never a real
  if (biased == 0) {
    biased = 1;  // subnormal: no implied leading bit
  } else {
    high |= 0x100000;
  }
  int32_t binaryExponent = biased - 1075;

  BigInteger number;
  number.limb[0] = static_cast<uint16_t>(low & 0xFFFF);
  number.limb[1] = static_cast<uint16_t>(low >> 16);
  number.limb[2] = static_cast<uint16_t>(high & 0xFFFF);
  number.limb[3] = static_cast<uint16_t>(high >> 16);
  number.used = 4;
  while (number.used > 0 && number.limb[number.used - 1] == 0) --number.used;

  int32_t decimalShift = 0;
  if (binaryExponent > 0) {
    int32_t left = binaryExponent;
    for (; left >= 15; left -= 15) multiplyBy(number, 32768);
    if (left > 0) multiplyBy(number, static_cast<uint16_t>(1u << left));
  } else if (binaryExponent < 0) {
    int32_t left = -binaryExponent;  // m / 2^k = m * 5^k / 10^k
    for (; left >= 6; left -= 6) multiplyBy(number, 15625);
    for (; left > 0; --left) multiplyBy(number, 5);
    decimalShift = binaryExponent;
  }

  // Digits in groups of four, least significant first.
  unsigned char digits[kMaxDigits];
  int16_t count = 0;
  while (number.used > 0 && count + 4 <= kMaxDigits) {
    uint16_t group = divideBy(number, 10000);
    for (int k = 0; k < 4; ++k) {
      digits[count++] = static_cast<unsigned char>(group % 10);
      group = static_cast<uint16_t>(group / 10);
    }
  }
  while (count > 0 && digits[count - 1] == 0) --count;

  exponent = static_cast<int16_t>(count - 1 + decimalShift);
  for (int16_t i = 0; i < 12 && i < count; ++i) row[i] = digits[count - 1 - i];
}
