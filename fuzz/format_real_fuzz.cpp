// Fuzz target of formatReal and decimalDigitRow on doubles inside the real
// range. An input of 8 bytes is a value printed as every program prints it
// (width 10, 3 decimals); 10 bytes add a number of decimals (0 to 15) and a
// width (-128 to 127). The text must read back within the rounding bound,
// show the sign and the field rules, and equal the text built from the
// exact decimal expansion that the C library prints.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_check.h"
#include "frame/decimal_digits.h"
#include "frame/numeric.h"
#include "tests/support/text_string.h"

namespace {

struct DigitRow {
  unsigned char digit[12];
  int exponent;
};

// The first 12 significant digits of |value|, cut: glibc prints a double's
// exact decimal expansion, and every real needs fewer than 400 digits.
DigitRow referenceRow(double value) {
  DigitRow row = {};
  if (value == 0.0) return row;
  char text[512];
  std::snprintf(text, sizeof text, "%.400e", std::fabs(value));
  row.digit[0] = static_cast<unsigned char>(text[0] - '0');
  for (int i = 1; i < 12; ++i) row.digit[i] = static_cast<unsigned char>(text[i + 1] - '0');
  row.exponent = std::atoi(std::strchr(text, 'e') + 1);
  return row;
}

// The printing rules applied to the reference row: round half up at the
// last printed decimal on the 12-digit row, at most 11 significant digits,
// sign, point and field.
std::string referenceText(double value, int width, int decimals) {
  DigitRow row = referenceRow(value);
  int exponent = row.exponent;
  int keep = decimals + exponent + 1;
  if (keep > 11) keep = 11;
  std::string kept;
  if (keep >= 0) {
    for (int i = 0; i < keep; ++i) kept += static_cast<char>('0' + row.digit[i]);
    if (row.digit[keep] >= 5) {
      int i = keep - 1;
      while (i >= 0 && kept[i] == '9') kept[i--] = '0';
      if (i >= 0) {
        ++kept[i];
      } else {
        kept = "1";
        ++exponent;
      }
    }
  }
  auto digitAt = [&kept](int place) {
    return place >= 0 && place < static_cast<int>(kept.size()) ? kept[place] : '0';
  };
  std::string body = value < 0 ? "-" : "";
  if (exponent < 0) {
    body += '0';
  } else {
    for (int place = 0; place <= exponent; ++place) body += digitAt(place);
  }
  if (decimals > 0) {
    body += '.';
    for (int d = 1; d <= decimals; ++d) body += digitAt(exponent + d);
  }
  if (static_cast<int>(body.size()) < width) body.insert(0, width - body.size(), ' ');
  return body;
}

// How far the printed value may lie from the value: half a unit of the last
// printed decimal, or of the eleventh significant digit where that comes
// first. The digits that decide lie within the first 12, which are exact.
double roundingBound(double value, int decimals) {
  int exponent = referenceRow(value).exponent;
  int place = decimals + exponent + 1 > 11 ? exponent - 10 : -decimals;
  return 0.5 * std::pow(10.0, place);
}

std::string report(const char* what, double value, int width, int decimals,
                   const std::string& text) {
  char head[200];
  std::snprintf(head, sizeof head, "%s: formatReal(%.17g = %a, %d, %d) gave ", what, value,
                value, width, decimals);
  return head + fuzz::quoted(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size != 8 && size != 10) return -1;
  double raw;
  std::memcpy(&raw, data, sizeof raw);
  if (!std::isfinite(raw) || std::fabs(raw) > kLargestReal) return -1;
  int width = 10;
  int decimals = 3;
  if (size == 10) {
    decimals = data[8] % 16;
    width = static_cast<int8_t>(data[9]);
  }
  const int printed = decimals > 11 ? 11 : decimals;

  Real real(raw);  // a magnitude below the smallest real becomes 0
  const double value = real.value();
  const std::string text = textString(formatReal(real, static_cast<int16_t>(width),
                                                 static_cast<int16_t>(decimals)));

  unsigned char row[12];
  int16_t rowExponent = 0;
  decimalDigitRow(value, row, rowExponent);
  DigitRow expectedRow = referenceRow(value);
  FUZZ_CHECK(rowExponent == expectedRow.exponent &&
                 std::memcmp(row, expectedRow.digit, sizeof row) == 0,
             report("decimalDigitRow differs from the exact expansion", value, width, decimals, text));

  // The field: blanks, then "-" exactly for a negative value, the digits
  // before the point without a leading zero, and the decimals.
  FUZZ_CHECK(static_cast<int>(text.size()) >= width,
             report("the text is shorter than the width", value, width, decimals, text));
  size_t at = text.find_first_not_of(' ');
  FUZZ_CHECK(at != std::string::npos, report("the text is blank", value, width, decimals, text));
  FUZZ_CHECK(at == 0 || static_cast<int>(text.size()) == width,
             report("blanks in front of a text that fills its field", value, width, decimals, text));
  const bool minus = text[at] == '-';
  FUZZ_CHECK(minus == (value < 0),
             report("the minus sign does not match the value", value, width, decimals, text));
  if (minus) ++at;
  size_t point = printed > 0 ? text.find('.', at) : text.size();
  FUZZ_CHECK(point != std::string::npos && point > at && text.size() - point == size_t(printed + (printed > 0)),
             report("the point or the number of decimals is wrong", value, width, decimals, text));
  FUZZ_CHECK(text[at] != '0' || point == at + 1,
             report("a leading zero before the point", value, width, decimals, text));
  int significant = 0;
  for (size_t i = at; i < text.size(); ++i) {
    if (i == point) continue;
    FUZZ_CHECK(text[i] >= '0' && text[i] <= '9',
               report("a foreign character in the number", value, width, decimals, text));
    if (significant > 0 || text[i] != '0') ++significant;
    FUZZ_CHECK(significant <= 11 || text[i] == '0',
               report("a twelfth significant digit that is not 0", value, width, decimals, text));
  }

  FUZZ_CHECK(text == referenceText(value, width, printed),
             report(("the text should be " + fuzz::quoted(referenceText(value, width, printed))).c_str(),
                    value, width, decimals, text));

  // Read back: parseReal takes every text whose digits, as one whole number,
  // stay within the largest real; longer ones (from about 10^35 up) must
  // fail on their digits, and strtod reads them instead.
  Text back = emptyText();
  appendBytes(back, reinterpret_cast<const unsigned char*>(text.data()),
              static_cast<uint16_t>(text.size()));
  int16_t position = 0;
  double again = parseReal(back, position).value();
  if (position != 0) {
    again = std::strtod(text.c_str(), nullptr);
    FUZZ_CHECK(std::fabs(again) * std::pow(10.0, printed) > kLargestReal * (1 - 1e-12),
               report(("parseReal refuses the text at " + std::to_string(position)).c_str(), value,
                      width, decimals, text));
  }
  // The slack covers the conversion back, far below one printed unit.
  double bound = roundingBound(value, printed) * (1 + 1e-9) + std::fabs(value) * 1e-13;
  char should[96];
  std::snprintf(should, sizeof should, "the text reads back as %.17g, more than %.3g away", again,
                bound);
  FUZZ_CHECK(std::fabs(again - value) <= bound, report(should, value, width, decimals, text));
  return 0;
}
