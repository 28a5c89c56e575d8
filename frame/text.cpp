// Fixed-size texts: building and comparing them without a library.
#include "frame/text.h"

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

void appendBytes(Text& text, const unsigned char* bytes, uint16_t length) {
  for (uint16_t i = 0; i < length && text.length < kTextCapacity; ++i) {
    text.bytes[text.length++] = bytes[i];
  }
}

void appendText(Text& text, const Text& tail) {
  appendBytes(text, tail.bytes, tail.length);
}

void appendLiteral(Text& text, const char* literal) {
  appendBytes(text, reinterpret_cast<const unsigned char*>(literal),
              literalLength(literal));
}

void appendByte(Text& text, unsigned char byte) { appendBytes(text, &byte, 1); }

Text textOf(const char* literal) {
  Text text = emptyText();
  appendLiteral(text, literal);
  return text;
}

bool textEquals(const Text& text, const char* literal) {
  uint16_t length = literalLength(literal);
  if (length != text.length) return false;
  for (uint16_t i = 0; i < length; ++i) {
    if (text.bytes[i] != static_cast<unsigned char>(literal[i])) return false;
  }
  return true;
}
