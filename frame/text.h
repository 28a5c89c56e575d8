// Fixed-size texts: a length and up to 255 bytes, as every text of the
// programs is. Appending past 255 bytes cuts the result; nothing is refused.
#ifndef FRAME_TEXT_H
#define FRAME_TEXT_H

#include <stdint.h>

static const uint16_t kTextCapacity = 255;

struct Text {
  uint16_t length;
  unsigned char bytes[kTextCapacity];
};

// The empty text.
Text emptyText();

// The text of a NUL-terminated literal, cut to 255 bytes.
Text textOf(const char* literal);

// Appends length bytes, as many as fit.
void appendBytes(Text& text, const unsigned char* bytes, uint16_t length);
void appendText(Text& text, const Text& tail);
void appendLiteral(Text& text, const char* literal);
void appendByte(Text& text, unsigned char byte);

// Byte-for-byte equality with a NUL-terminated literal.
bool textEquals(const Text& text, const char* literal);

// Length of a NUL-terminated string (the frame has no libc).
uint16_t literalLength(const char* literal);

#endif
