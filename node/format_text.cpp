// vantor-node's own small printf: the conversions its lines use, cut to the
// buffer as snprintf cuts, and a stop at any other.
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
    const char* conversion = p + 1;
    if (*conversion == '%') {
      output.put('%');
    } else if (*conversion == 's') {
      output.text(va_arg(arguments, const char*));
    } else if (*conversion == 'd') {
      output.signedNumber(va_arg(arguments, int));
    } else if (conversion[0] == 'l' && conversion[1] == 'd') {
      output.signedNumber(va_arg(arguments, long));
      ++conversion;
    } else if (conversion[0] == 'l' && conversion[1] == 'l' && conversion[2] == 'd') {
      output.signedNumber(va_arg(arguments, long long));
      conversion += 2;
    } else if (conversion[0] == 'z' && conversion[1] == 'u') {
      output.number(va_arg(arguments, size_t), false);
      ++conversion;
    } else {
      // Not ours: its argument could be of any type, and so could every
      // one after it, so nothing more is read.
      break;
    }
    p = conversion;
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
