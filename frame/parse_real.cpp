// Reading a real from a word: blanks, sign, digits with an optional point,
// an optional decimal or "$"-hexadecimal exponent, and nothing after it.
// All digits form one whole number that is then scaled by a power of ten.
#include "frame/numeric.h"

namespace {

const int16_t kExponentLimit = 63;
const int16_t kLowestScale = -74;
const int16_t kHighestScale = 38;

bool isDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

int16_t hexValue(unsigned char byte) {
  if (isDigit(byte)) return static_cast<int16_t>(byte - '0');
  if (byte >= 'A' && byte <= 'F') return static_cast<int16_t>(byte - 'A' + 10);
  if (byte >= 'a' && byte <= 'f') return static_cast<int16_t>(byte - 'a' + 10);
  return -1;
}

double powerOfTen(int16_t count) {
  double power = 1.0;
  for (int16_t i = 0; i < count; ++i) power = asDouble(power * 10.0);
  return power;
}

class Scanner {
 public:
  explicit Scanner(const Text& text) : text_(text), at_(0) {}
  bool atEnd() const { return at_ >= text_.length; }
  unsigned char peek() const { return text_.bytes[at_]; }
  void skip() { ++at_; }
  // 1-based place of the next byte; the length plus one at the end.
  int16_t place() const { return static_cast<int16_t>(at_ + 1); }
  int16_t endPlace() const { return static_cast<int16_t>(text_.length + 1); }
  bool takes(unsigned char byte) {
    if (atEnd() || peek() != byte) return false;
    skip();
    return true;
  }

 private:
  const Text& text_;
  uint16_t at_;
};

// Reads the exponent after "E"/"e". Returns 0 and sets value, or the
// failing place. An out-of-range value is reported through outOfRange.
int16_t readExponent(Scanner& scan, int16_t& value, bool& outOfRange) {
  value = 0;
  outOfRange = false;
  if (scan.atEnd()) return scan.endPlace();
  bool negative = false;
  if (scan.peek() == '+' || scan.peek() == '-') {
    negative = scan.peek() == '-';
    scan.skip();
    if (scan.atEnd()) return scan.endPlace();
  }
  int16_t base = 10;
  if (scan.takes('$')) {
    base = 16;
    if (scan.atEnd()) return scan.endPlace();
  }
  // Stops accumulating past the limit so that long exponents cannot wrap.
  while (!scan.atEnd()) {
    int16_t digit = base == 16 ? hexValue(scan.peek())
                               : (isDigit(scan.peek()) ? scan.peek() - '0' : -1);
    if (digit < 0) break;
    scan.skip();
    if (!outOfRange) {
      value = static_cast<int16_t>(value * base + digit);
      if (value > kExponentLimit) outOfRange = true;
    }
  }
  if (negative) value = static_cast<int16_t>(-value);
  return 0;
}

}  // namespace

Real parseReal(const Text& text, int16_t& errorPosition) {
  Scanner scan(text);
  auto fail = [&errorPosition](int16_t place) {
    errorPosition = place;
    return Real();
  };

  while (scan.takes(' ')) {
  }
  bool negative = false;
  if (!scan.atEnd() && (scan.peek() == '+' || scan.peek() == '-')) {
    negative = scan.peek() == '-';
    scan.skip();
  }

  double whole = 0.0;
  int16_t wholeDigits = 0;
  int16_t fractionDigits = 0;
  auto readDigits = [&](int16_t& counter) -> bool {
    while (!scan.atEnd() && isDigit(scan.peek())) {
      whole = asDouble(asDouble(whole * 10.0) + (scan.peek() - '0'));
      scan.skip();
      ++counter;
      if (whole > kLargestReal) return false;
    }
    return true;
  };

  if (!readDigits(wholeDigits)) return fail(scan.place());
  if (wholeDigits == 0) {
    if (scan.atEnd()) return fail(scan.endPlace());
    if (scan.peek() != '.') return fail(scan.place());
  }
  if (scan.takes('.')) {
    if (!readDigits(fractionDigits)) return fail(scan.place());
  }

  int16_t exponent = 0;
  bool exponentOutOfRange = false;
  if (!scan.atEnd() && (scan.peek() == 'E' || scan.peek() == 'e')) {
    scan.skip();
    int16_t failure = readExponent(scan, exponent, exponentOutOfRange);
    if (failure != 0) return fail(failure);
  }
  if (!scan.atEnd()) return fail(scan.place());
  if (exponentOutOfRange) return fail(scan.endPlace());

  int16_t scale = static_cast<int16_t>(exponent - fractionDigits);
  if (scale < kLowestScale || scale > kHighestScale) return fail(scan.endPlace());
  double result = whole;
  if (scale > 0) result = asDouble(result * powerOfTen(scale));
  if (scale < 0) result = asDouble(result / powerOfTen(static_cast<int16_t>(-scale)));
  if (result > kLargestReal) return fail(scan.endPlace());
  if (result < kSmallestReal) result = 0.0;
  if (negative) result = 0.0 - result;
  errorPosition = 0;
  return Real(result);
}
