// Splitting a command tail into words. The tail may come in pieces (one per
// argument on POSIX) that count as joined by one blank.
#ifndef FRAME_WORDS_H
#define FRAME_WORDS_H

#include <stdint.h>

#include "platform/platform.h"
#include "frame/text.h"

struct CommandTail {
  uint32_t (*pieceCount)();
  platform::Bytes (*piece)(uint32_t index);
};

// Number of words, saturated at 32767.
int16_t countWords(const CommandTail& tail);

// Word n from 1; the empty text for n < 1 or beyond the count. A word longer
// than 255 bytes is cut.
Text wordOf(const CommandTail& tail, int32_t n);

// ---- The program's own command line ----------------------------------------

// Number of words in the command tail (runs of bytes above code 32).
int16_t wordCount();

// Word n (1 .. wordCount()); word 0 is the full path of the program file, or
// empty when the platform cannot tell; any other n gives the empty text.
Text wordAt(int32_t n);

// The program path from byte offset on, cut to 255 bytes (empty from its end
// on): word 0 is its first piece, and the pieces reach a path longer than
// one text whole.
Text programPathPiece(uint16_t offset);

#endif
