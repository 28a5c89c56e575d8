// Printing reals in fixed-point form and integers, right-aligned in a field.
// Reals round half away from zero at the last printed decimal, judged on the
// first 12 significant digits, and show at most 11 significant digits.
#include "frame/decimal_digits.h"
#include "frame/numeric.h"

namespace {

const int16_t kMostDecimals = 11;
const int16_t kMostSignificant = 11;

// Puts blanks in front of body until it is width long; never cuts it.
Text rightAligned(const Text& body, int16_t width) {
  Text field = emptyText();
  int16_t room = width > static_cast<int16_t>(kTextCapacity)
                     ? static_cast<int16_t>(kTextCapacity)
                     : width;
  for (int16_t i = body.length; i < room; ++i) appendByte(field, ' ');
  appendText(field, body);
  return field;
}

unsigned char digitChar(unsigned char digit) {
  return static_cast<unsigned char>('0' + digit);
}

}  // namespace

Text formatReal(Real value, int16_t width, int16_t decimals) {
  if (decimals > kMostDecimals) decimals = kMostDecimals;
  if (decimals < 0) decimals = 0;
  double v = value.value();

  unsigned char row[12];
  int16_t exponent;
  decimalDigitRow(v, row, exponent);

  // Keep the digits up to the last printed decimal, at most 11, and round
  // on the digit after them.
  unsigned char kept[kMostSignificant];
  int16_t keep = static_cast<int16_t>(decimals + exponent + 1);
  if (keep > kMostSignificant) keep = kMostSignificant;
  if (keep < 0) {
    keep = 0;  // nothing remains: prints as zero
  } else {
    for (int16_t i = 0; i < keep; ++i) kept[i] = row[i];
    if (row[keep] >= 5) {
      int16_t i = static_cast<int16_t>(keep - 1);
      while (i >= 0 && kept[i] == 9) kept[i--] = 0;
      if (i >= 0) {
        ++kept[i];
      } else {
        kept[0] = 1;  // the carry ran past the first digit, or none was kept
        keep = 1;
        ++exponent;
      }
    }
  }
  // The digit at place p from the first significant one (0-based); places
  // beyond the kept digits print 0.
  auto digitAt = [&](int32_t place) -> unsigned char {
    if (place < 0 || place >= keep) return '0';
    return digitChar(kept[place]);
  };

  Text body = emptyText();
  if (v < 0) appendByte(body, '-');
  if (exponent < 0) {
    appendByte(body, '0');
  } else {
    for (int32_t place = 0; place <= exponent; ++place) appendByte(body, digitAt(place));
  }
  if (decimals > 0) {
    appendByte(body, '.');
    for (int32_t d = 1; d <= decimals; ++d) appendByte(body, digitAt(exponent + d));
  }
  return rightAligned(body, width);
}

Text formatInteger(int32_t value, int16_t width) {
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value)
                                 : static_cast<uint32_t>(value);
  unsigned char reversed[10];
  int16_t count = 0;
  do {
    reversed[count++] = static_cast<unsigned char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  Text body = emptyText();
  if (value < 0) appendByte(body, '-');
  while (count > 0) appendByte(body, reversed[--count]);
  return rightAligned(body, width);
}
