// The fuzz targets' one way to report a broken property: print what was
// expected and what the frame gave, then abort so that libFuzzer keeps the
// input as a crash.
#ifndef FUZZ_FUZZ_CHECK_H
#define FUZZ_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// Bytes shown as a C string literal, so that a report can be pasted into a
// test as it stands.
inline std::string quoted(const unsigned char* bytes, size_t length) {
  std::string out = "\"";
  for (size_t i = 0; i < length; ++i) {
    unsigned char b = bytes[i];
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b >= 32 && b < 127) {
      out += static_cast<char>(b);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X\"\"", b);
      out += escape;
    }
  }
  return out + "\"";
}

inline std::string quoted(const std::string& text) {
  return quoted(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "\nPROPERTY BROKEN: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace fuzz

// Checks a property; the message is built only when it does not hold.
#define FUZZ_CHECK(holds, message)    \
  do {                                \
    if (!(holds)) ::fuzz::fail(message); \
  } while (0)

#endif
