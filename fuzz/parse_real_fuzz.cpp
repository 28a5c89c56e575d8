// Fuzz target of parseReal: texts of up to 255 arbitrary bytes. Besides the
// properties every result must have, each text is read a second time by an
// independent reading of the same grammar, whose value comes from strtod
// (correctly rounded), and the two must agree on the error position and,
// within 1e-12 relative, on the value.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_check.h"
#include "frame/numeric.h"

namespace {

// The largest real, 2^127 - 2^87, in decimal: the whole number formed by all
// digits may never exceed it.
const std::string kLargestDigits = "170141183460314489226776631181521715200";

// Inside this relative distance of a range limit the frame's double
// arithmetic (about 80 roundings at most) may fall on either side of it.
const double kNearLimit = 1e-12;

bool isDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

int hexDigit(unsigned char byte) {
  if (isDigit(byte)) return byte - '0';
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  return -1;
}

bool mayStandInNumber(unsigned char byte) {
  return hexDigit(byte) >= 0 || byte == '+' || byte == '-' || byte == '.' ||
         byte == 'e' || byte == 'E' || byte == '$';
}

enum class Magnitude { kBelow, kNear, kAbove };

// The whole number of the digits (leading zeros allowed) against the largest
// real, exactly, on the decimal digits.
Magnitude wholeAgainstLargest(const std::string& digits) {
  size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return Magnitude::kBelow;
  size_t length = digits.size() - first;
  if (length != kLargestDigits.size()) {
    return length < kLargestDigits.size() ? Magnitude::kBelow : Magnitude::kAbove;
  }
  if (digits.compare(first, 12, kLargestDigits, 0, 12) == 0) return Magnitude::kNear;
  return digits.compare(first, length, kLargestDigits) > 0 ? Magnitude::kAbove
                                                           : Magnitude::kBelow;
}

bool near(double value, double limit) {
  return std::fabs(value - limit) <= kNearLimit * limit;
}

struct Expected {
  bool decided = true;  // false when a range limit is too close to call
  int position = 0;     // 0: the text is a number
  double value = 0.0;
};

// The grammar read once more, step by step, without the frame's code.
Expected expectedReading(const unsigned char* text, size_t length) {
  Expected expected;
  auto failAt = [&expected](size_t place) {
    expected.position = static_cast<int>(place);
    return expected;
  };
  size_t i = 0;
  while (i < length && text[i] == ' ') ++i;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  std::string digits;
  size_t wholeDigits = 0;
  size_t fractionDigits = 0;
  // False when reading stopped at a digit that made the whole number too
  // large (position set) or brought it too close to the limit to call.
  auto readDigits = [&](size_t& count) {
    while (i < length && isDigit(text[i])) {
      digits += static_cast<char>(text[i++]);
      ++count;
      Magnitude magnitude = wholeAgainstLargest(digits);
      if (magnitude == Magnitude::kNear) {
        expected.decided = false;
        return false;
      }
      if (magnitude == Magnitude::kAbove) {
        expected.position = static_cast<int>(i + 1);
        return false;
      }
    }
    return true;
  };

  if (!readDigits(wholeDigits)) return expected;
  if (wholeDigits == 0) {
    if (i == length) return failAt(length + 1);
    if (text[i] != '.') return failAt(i + 1);
  }
  if (i < length && text[i] == '.') {
    ++i;
    if (!readDigits(fractionDigits)) return expected;
  }

  long exponent = 0;
  if (i < length && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i == length) return failAt(length + 1);
    bool exponentNegative = false;
    if (text[i] == '+' || text[i] == '-') {
      exponentNegative = text[i++] == '-';
      if (i == length) return failAt(length + 1);
    }
    int base = 10;
    if (text[i] == '$') {
      base = 16;
      if (++i == length) return failAt(length + 1);
    }
    while (i < length) {
      int digit = base == 16 ? hexDigit(text[i]) : (isDigit(text[i]) ? text[i] - '0' : -1);
      if (digit < 0) break;
      exponent = exponent * base + digit;
      if (exponent > 1000) exponent = 1000;  // far out of range already
      ++i;
    }
    if (exponentNegative) exponent = -exponent;
  }
  if (i < length) return failAt(i + 1);
  if (exponent > 63 || exponent < -63) return failAt(length + 1);
  long scale = exponent - static_cast<long>(fractionDigits);
  if (scale < -74 || scale > 38) return failAt(length + 1);

  double magnitude = 0.0;
  if (!digits.empty()) {
    std::string decimal = digits + "e" + std::to_string(scale);
    magnitude = std::strtod(decimal.c_str(), nullptr);
  }
  if (near(magnitude, kLargestReal) || near(magnitude, kSmallestReal)) {
    expected.decided = false;
    return expected;
  }
  if (magnitude > kLargestReal) return failAt(length + 1);
  if (magnitude < kSmallestReal) magnitude = 0.0;
  expected.value = negative && magnitude != 0.0 ? -magnitude : magnitude;
  return expected;
}

std::string report(const char* what, const unsigned char* text, size_t length,
                   int position, double value) {
  char numbers[160];
  std::snprintf(numbers, sizeof numbers, " (error position %d, value %.17g = %a)", position,
                value, value);
  return std::string(what) + ": parseReal(" + fuzz::quoted(text, length) + ")" + numbers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kTextCapacity) return -1;  // no text is longer
  Text text = emptyText();
  appendBytes(text, data, static_cast<uint16_t>(size));

  int16_t position = -32768;
  double value = parseReal(text, position).value();
  const int length = static_cast<int>(size);

  FUZZ_CHECK(position == 0 || (position >= 1 && position <= length + 1),
             report("error position outside 1 .. length + 1", data, size, position, value));
  FUZZ_CHECK(!std::signbit(value) || value != 0.0,
             report("a zero result is not the plain zero", data, size, position, value));
  if (position != 0) {
    FUZZ_CHECK(value == 0.0, report("a failed conversion yields a value", data, size, position, value));
  } else {
    size_t i = 0;
    while (i < size && data[i] == ' ') ++i;
    for (; i < size; ++i) {
      FUZZ_CHECK(mayStandInNumber(data[i]),
                 report("an accepted text holds a foreign byte", data, size, position, value));
    }
    FUZZ_CHECK(value == 0.0 || (std::fabs(value) >= kSmallestReal && std::fabs(value) <= kLargestReal),
               report("an accepted value outside the real range", data, size, position, value));
  }

  Expected expected = expectedReading(data, size);
  if (!expected.decided) return 0;
  FUZZ_CHECK(position == expected.position,
             report(("the error position should be " + std::to_string(expected.position)).c_str(),
                    data, size, position, value));
  if (position == 0) {
    char should[64];
    std::snprintf(should, sizeof should, "the value should be %.17g", expected.value);
    FUZZ_CHECK(std::fabs(value - expected.value) <= 1e-12 * std::fabs(expected.value),
               report(should, data, size, position, value));
  }
  return 0;
}
