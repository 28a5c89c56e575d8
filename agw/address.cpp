// HOST:PORT, digit by digit, with every part bounded before it is kept.
#include "agw/address.h"

namespace agw {

namespace {

// Number by number, one cursor moves through the text: readNumber stops at the first non-digit,
// and readAddress must find the right separator there. The result is stored after the whole text
// has passed.
bool readNumber(const char*& text, unsigned long maximum, unsigned long& value) {
  if (*text < '0' || *text > '9') return false;
  value = 0;
  for (int digits = 0; *text >= '0' && *text <= '9'; ++text, ++digits) {
    value = value * 10 + static_cast<unsigned long>(*text - '0');
    // A sixth digit fails whatever the value: 00080 is read as 80, 000080 is refused.
    if (digits == 5 || value > maximum) return false;
  }
  return true;
}

}  // namespace

bool readAddress(const char* text, Address& address) {
  uint32_t host = 0;
  unsigned long part = 0;
  for (int i = 0; i < 4; ++i) {
    if (!readNumber(text, 255, part) || *text++ != (i < 3 ? '.' : ':')) return false;
    host = host << 8 | static_cast<uint32_t>(part);
  }
  if (!readNumber(text, 65535, part) || part == 0 || *text != 0) return false;
  address.host = host;
  address.port = static_cast<uint16_t>(part);
  return true;
}

}  // namespace agw
