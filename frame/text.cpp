// Fixed-size texts: building them, and turning them into paths, without a
// library.
#include "frame/text.h"

// Counts the bytes before the NUL, stopping at 65535 so that the 16-bit length cannot wrap. The
// other appends all go through appendBytes, which holds the one capacity check.
uint16_t literalLength(const char* literal) {
  uint16_t length = 0;
  while (literal[length] != 0 && length < 0xFFFF) ++length;
  return length;
}

Text emptyText() {
  Text text;
  text.length = 0;
  return text;
}

bool appendBytes(Text& text, const unsigned char* bytes, uint16_t length) {
  while (length-- != 0) {
    // Checked for each byte, so what fits is kept: 10 bytes onto 250 store 5 and return false.
    if (text.length == kTextCapacity) return false;
    text.bytes[text.length++] = *bytes++;
  }
  return true;
}

bool appendText(Text& text, const Text& tail) {
  return appendBytes(text, tail.bytes, tail.length);
}

bool appendLiteral(Text& text, const char* literal) {
  return appendBytes(text, reinterpret_cast<const unsigned char*>(literal),
                     literalLength(literal));
}

bool appendByte(Text& text, unsigned char byte) { return appendBytes(text, &byte, 1); }

Text textOf(const char* literal) {
  Text text = emptyText();
  appendLiteral(text, literal);
  return text;
}

bool terminatedPath(const Text& text, char (&path)[kPathCapacity]) {
  uint16_t i = 0;
  for (; i < text.length; ++i) {
    path[i] = static_cast<char>(text.bytes[i]);
    if (path[i] == 0) return false;
  }
  // With a full text i is 255, the last index of path, so the NUL still fits.
  path[i] = 0;
  return true;
}
