// Cutting a line into its words in place, by the frame's word rule: the
// hosted tools pass each word on as one argument of the program they start.
#ifndef HOSTED_CUT_WORDS_H
#define HOSTED_CUT_WORDS_H

#include "frame/word_rule.h"

namespace hosted {

// The next word of the NUL-terminated text at cursor, NUL-terminated in
// place (the separator behind it becomes a NUL byte), or nullptr at the
// text's end; cursor moves past it.
inline char* cutWord(char*& cursor) {
  while (*cursor != 0 && isWordSeparator(static_cast<unsigned char>(*cursor))) ++cursor;
  if (*cursor == 0) return nullptr;
  char* word = cursor;
  while (*cursor != 0 && !isWordSeparator(static_cast<unsigned char>(*cursor))) ++cursor;
  if (*cursor != 0) *cursor++ = 0;
  return word;
}

}  // namespace hosted

#endif
