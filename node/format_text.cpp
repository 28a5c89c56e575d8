// vantor-node's own small printf: the conversions its lines use, cut to the
// buffer as snprintf cuts.
#include "node/format_text.h"

namespace node {
namespace {

class Output {
 public:
  Output(char* out, size_t capacity) : out_(out), room_(capacity ? capacity - 1 : 0) {}
  void put(char c) {
    if (length_ < room_) out_[length_++] = c;
  }
  void text(const char* s) {
    if (s == nullptr) s = "(null)";
    while (*s) put(*s++);
  }
  void number(unsigned long long magnitude, bool negative) {
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (negative) put('-');
    while (count > 0) put(digits[--count]);
  }
  void signedNumber(long long value) {
    // The magnitude of the most negative value, without overflowing.
    unsigned long long magnitude =
        value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    number(magnitude, value < 0);
  }
  size_t end() {
    out_[length_] = '\0';
    return length_;
  }

 private:
  char* out_;
  size_t room_;
  size_t length_ = 0;
};

}  // namespace

size_t formatTextList(char* out, size_t capacity, const char* format, va_list arguments) {
  if (capacity == 0) return 0;
  Output output(out, capacity);
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      output.put(*p);
      continue;
    }
    ++p;
    if (*p == '%') {
      output.put('%');
    } else if (*p == 's') {
      output.text(va_arg(arguments, const char*));
    } else if (*p == 'd') {
      output.signedNumber(va_arg(arguments, int));
    } else if (p[0] == 'l' && p[1] == 'd') {
      output.signedNumber(va_arg(arguments, long));
      ++p;
    } else if (p[0] == 'l' && p[1] == 'l' && p[2] == 'd') {
      output.signedNumber(va_arg(arguments, long long));
      p += 2;
    } else if (p[0] == 'z' && p[1] == 'u') {
      output.number(va_arg(arguments, size_t), false);
      ++p;
    } else {
      // Not a conversion of ours: the compiler's format check keeps these
      // out of the sources; shown as written rather than guessed at.
      output.put('%');
      if (*p == '\0') break;
      output.put(*p);
    }
  }
  return output.end();
}

size_t formatText(char* out, size_t capacity, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  size_t length = formatTextList(out, capacity, format, arguments);
  va_end(arguments);
  return length;
}

}  // namespace node
