// Conversions of words to reals: values and failure positions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "frame/numeric.h"

namespace {

// The result of appendBytes is dropped, which does no harm while the inputs stay within the 255
// bytes a text holds. The longest in the table has 76.
Text textFrom(const std::string& s) {
  Text t = emptyText();
  appendBytes(t, reinterpret_cast<const unsigned char*>(s.data()), static_cast<uint16_t>(s.size()));
  return t;
}

// position is 0 for a word that parses. Otherwise it counts from 1 to the place of the failure,
// which may lie one past the end: "5e" fails at 3. value matters only where position is 0.
struct ParseCase {
  std::string text;
  double value;
  int position;
};

TEST(ParseReal, Table) {
  // Several rows come in pairs around a limit. With exponent -63, eleven decimals (together -74)
  // still parse and twelve (-75) fail. Digits that outgrow the range fail just behind the digit
  // that did it: a 1 with 40 zeros and an x fails at 41, before the x at 42 is looked at.
  const ParseCase cases[] = {
      // plain numbers
      {"3.75", 3.75, 0},
      {"  5", 5, 0},
      {"+5", 5, 0},
      {"-5", -5, 0},
      {"00012", 12, 0},
      {"5.", 5, 0},
      {".5", 0.5, 0},
      {"5.25", 5.25, 0},
      {".", 0, 0},
      {"-.", 0, 0},
      {"+.", 0, 0},
      {"-0", 0, 0},
      // exponents
      {"1e3", 1000, 0},
      {"1E+3", 1000, 0},
      {"1e0003", 1000, 0},
      {"5e-2", 0.05, 0},
      {"5e$10", 5e16, 0},
      {"1e$A", 1e10, 0},
      {"1e$26", 1e38, 0},
      {"1e38", 1e38, 0},
      {"1e-63", 0, 0},
      {"1.7e38", 1.7e38, 0},
      {"1e-39", 0, 0},
      {"3e-39", 3e-39, 0},
      {"1e-38", 1e-38, 0},
      {"170141183460000000000000000000000000000", 1.7014118346e38, 0},
      {"0.000000000000000000000000000000000000001e38", 0.1, 0},
      // parse errors
      {"", 0, 1},
      {"x", 0, 1},
      {"5x", 0, 2},
      {"1,5", 0, 2},
      {"5 ", 0, 2},
      {"\t5", 0, 1},
      {" ", 0, 2},
      {"100MHz", 0, 4},
      {"+", 0, 2},
      {"-", 0, 2},
      {"+-5", 0, 2},
      {"5e", 0, 3},
      {"5e+", 0, 4},
      {"5e$", 0, 4},
      {"5e$g", 0, 4},
      {"5ex", 0, 3},
      {"1e5x", 0, 4},
      {"1.5.5", 0, 4},
      {"e5", 0, 1},
      {"$5", 0, 1},
      {"5e1.5", 0, 4},
      // borderline - too large or out of range
      {"2e38", 0, 5},
      {"1.8e38", 0, 7},
      {"1e-64", 0, 6},
      {"1e64", 0, 5},
      {"1e65536", 0, 8},
      {"1e99999999999999999999", 0, 23},
      {"1e64x", 0, 5},
      {"0e39", 0, 5},
      {"0e-64", 0, 6},
      {"1e$3f", 0, 6},
      {"1e63", 0, 5},
      {"0.00000000000e-63", 0, 0},
      {"0.000000000000e-63", 0, 19},
      {"1" + std::string(".") + std::string(39, '0'), 0, 42},
      {"1" + std::string(40, '0') + "x", 0, 41},
      {std::string(39, '9'), 0, 40},
      {"0" + std::string(39, '1'), 1.111111111111111e38, 0},
      {"1" + std::string(38, '0'), 1e38, 0},
      {"." + std::string(74, '0') + "1", 0, 77},
  };
  for (const ParseCase& c : cases) {
    // No row expects -1, so a parse that leaves position unset fails the check.
    int16_t position = -1;
    Real value = parseReal(textFrom(c.text), position);
    EXPECT_EQ(position, c.position) << "text: " << c.text;
    if (c.position != 0) {
      EXPECT_EQ(value.value(), 0.0) << "text: " << c.text;
    } else if (c.value == 0) {
      EXPECT_EQ(value.value(), 0.0) << "text: " << c.text;
      // -0.0 compares equal to 0.0, so the line above cannot tell them apart. Rows such as "-0"
      // and "-." need the sign bit checked.
      EXPECT_FALSE(std::signbit(value.value())) << "zero has no sign: " << c.text;
    } else {
      // The bound is relative because the values run from 3e-39 to 1.7e38.
      EXPECT_NEAR(value.value(), c.value, std::fabs(c.value) * 1e-15) << "text: " << c.text;
    }
  }
}

// Here the result must equal the compiler's own double for the same literal, without the tolerance
// of the table.
TEST(ParseReal, ShortNumbersAreExact) {
  const char* texts[] = {"3.75", "2.4", "0.05", "28.5", "1.5", "2000", "0.1", "123.456"};
  const double values[] = {3.75, 2.4, 0.05, 28.5, 1.5, 2000, 0.1, 123.456};
  // The bound 8 is the length of both arrays, which are matched by index. position goes unchecked,
  // but a failed parse gives 0, which is none of the values.
  for (int i = 0; i < 8; ++i) {
    int16_t position = -1;
    EXPECT_EQ(parseReal(textOf(texts[i]), position).value(), values[i]) << texts[i];
  }
}

}  // namespace
