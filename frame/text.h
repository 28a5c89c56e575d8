// Fixed-size texts: a length and up to 255 bytes, as every text of the
// programs is. Appending past 255 bytes cuts the result; nothing is refused,
// but each append says whether everything fitted.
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

// Appends length bytes, as many as fit; true when all of them did. Once an
// append has been cut the text is full, so every later non-empty append
// reports false too: the last append of a build tells whether all fitted.
bool appendBytes(Text& text, const unsigned char* bytes, uint16_t length);
bool appendText(Text& text, const Text& tail);
bool appendLiteral(Text& text, const char* literal);
bool appendByte(Text& text, unsigned char byte);

// The room a NUL-terminated copy of any text needs.
static const uint16_t kPathCapacity = kTextCapacity + 1;

// Copies text into path with a NUL behind it, for the platform's file
// operations. False when the text holds a NUL byte of its own: the path
// would end there, early, and name another file than the text does.
bool terminatedPath(const Text& text, char (&path)[kPathCapacity]);

// Length of a NUL-terminated string (the frame has no libc).
uint16_t literalLength(const char* literal);

#endif
