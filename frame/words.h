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

#endif
