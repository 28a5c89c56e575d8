// The hosted tests' view of a frame text: its bytes as a std::string, so
// that a text compares and prints like any string in a test.
#ifndef TESTS_SUPPORT_TEXT_STRING_H
#define TESTS_SUPPORT_TEXT_STRING_H

#include <string>

#include "frame/text.h"

inline std::string textString(const Text& text) {
  return std::string(reinterpret_cast<const char*>(text.bytes), text.length);
}

#endif
