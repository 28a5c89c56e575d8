// Printing reals with width and decimals, and integers.
#include <gtest/gtest.h>

#include <string>

#include "frame/decimal_digits.h"
#include "frame/numeric.h"
#include "tests/support/text_string.h"

namespace {

// The expected text is a std::string because one case, 1.7e38, joins its 37 zeros at run time.
struct FormatCase {
  double value;
  int width;
  int decimals;
  std::string text;
};

// Width is a minimum: shorter texts are padded on the left, longer ones such as 1234567.891 run
// past it. Halves round away from zero (2.5 gives 3), and a negative value keeps its sign even
// when its digits round to zero. Beyond eleven significant digits zeros follow, so 123456789012
// prints as 123456789010. Decimals stop at 11 when 20 are asked for, and -2 acts like 0.
TEST(FormatReal, Table) {
  const FormatCase cases[] = {
      // width 10, 3 decimals, as the programs print
      {3.75, 10, 3, "     3.750"},
      {0, 10, 3, "     0.000"},
      {2.4, 10, 3, "     2.400"},
      {1.23456, 10, 3, "     1.235"},
      {0.0006, 10, 3, "     0.001"},
      {0.0004, 10, 3, "     0.000"},
      {-0.0004, 10, 3, "    -0.000"},
      {-1.5, 10, 3, "    -1.500"},
      {-123.4567, 10, 3, "  -123.457"},
      {999.9996, 10, 3, "  1000.000"},
      {123456.7891, 10, 3, "123456.789"},
      {1234567.891, 10, 3, "1234567.891"},
      {123456789012.0, 10, 3, "123456789010.000"},
      {1.7e38, 10, 3, "17" + std::string(37, '0') + ".000"},
      {3e-39, 10, 3, "     0.000"},
      {-3e-39, 10, 3, "    -0.000"},
      {0.0005, 10, 3, "     0.001"},  // binary 0.0005 lies just above
      {9.9995, 10, 3, "     9.999"},  // binary 9.9995 lies just below
      {0.00095, 10, 3, "     0.001"},
      {0.05, 10, 3, "     0.050"},
      {-0.5, 10, 3, "    -0.500"},
      {820.72, 10, 3, "   820.720"},
      {-347.61, 10, 3, "  -347.610"},
      // other widths and decimals
      {3.75, 0, 3, "3.750"},
      {3.75, 0, 0, "4"},
      {2.5, 0, 0, "3"},
      {0.4, 0, 0, "0"},
      {0.6, 0, 0, "1"},
      {-0.6, 0, 0, "-1"},
      {3.75, 0, 1, "3.8"},
      {3.75, 12, 20, "3.75000000000"},
      {3.75, 6, -2, "     4"},
      {1.0 / 3.0, 0, 11, "0.33333333333"},
      {2.0 / 3.0, 0, 11, "0.66666666667"},
      {123.456, 0, 11, "123.45600000000"},
      {99999999999.5, 0, 1, "100000000000.0"},
      {12345678901234.0, 0, 0, "12345678901000"},
  };
  // All cases share one expectation, so the message has to name the value, width and decimals that
  // failed.
  for (const FormatCase& c : cases) {
    EXPECT_EQ(textString(formatReal(Real(c.value), static_cast<int16_t>(c.width),
                             static_cast<int16_t>(c.decimals))),
              c.text)
        << "value " << c.value << " width " << c.width << " decimals " << c.decimals;
  }
}

// The exponent is the power of ten of the first digit: 2/3 is 6.66...e-1, hence -1. Twelve sixes
// show the cut, since rounding would end the row in 7. The cut matters for a value like 9.9995,
// stored just below: a rounded row would read 9.99950000000 and turn 9.999 into 10.000.
TEST(FormatReal, DigitRowIsCutNotRounded) {
  unsigned char row[12];
  int16_t exponent;
  decimalDigitRow(2.0 / 3.0, row, exponent);
  EXPECT_EQ(exponent, -1);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(row[i], 6) << i;
  decimalDigitRow(1.7014118346046923e38, row, exponent);
  EXPECT_EQ(exponent, 38);
  const unsigned char largest[12] = {1, 7, 0, 1, 4, 1, 1, 8, 3, 4, 6, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(row[i], largest[i]) << i;
  // 2^-128 goes on with 57 after these twelve digits, so a rounded row would end in 6 instead of
  // 5.
  decimalDigitRow(0x1p-128, row, exponent);
  EXPECT_EQ(exponent, -39);
  const unsigned char smallest[12] = {2, 9, 3, 8, 7, 3, 5, 8, 7, 7, 0, 5};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(row[i], smallest[i]) << i;
}

// The sign counts towards the width: -42 in 5 columns gets two blanks. The lowest value is written
// as a difference because 2147483648 does not fit a 32-bit int.
TEST(FormatInteger, Table) {
  const struct {
    int32_t value;
    int width;
    const char* text;
  } cases[] = {
      {0, 0, "0"},         {2, 0, "2"},           {-5, 0, "-5"},
      {13, 0, "13"},       {42, 5, "   42"},      {-42, 5, "  -42"},
      {12345, 3, "12345"}, {2147483647, 0, "2147483647"},
      {-2147483647 - 1, 0, "-2147483648"},        {-32768, 0, "-32768"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textString(formatInteger(c.value, static_cast<int16_t>(c.width))), c.text) << c.value;
  }
}

}  // namespace
