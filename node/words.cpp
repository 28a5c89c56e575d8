// Words, names and caller text of vantor-node.
#include "node/words.h"

#include <string.h>

#include "hosted/cut_words.h"
#include "node/settings.h"

namespace node {

int programIndex(const Programs& programs, const char* name) {
  for (int i = 0; i < programs.count; ++i) {
    if (sameLetters(name, programs.names[i])) return i;
  }
  return -1;
}

void Arguments::add(char* value) {
  // Stops at 134 of the 138 slots, which leaves room for a closing null pointer.
  if (count < kMaxWords + 4) {
    values[count++] = value;
  } else {
    // The word is dropped and only this flag tells, so check it before using the list.
    full = true;
  }
}

void addWords(Arguments& arguments, char* text) {
  char* cursor = text;
  while (char* word = hosted::cutWord(cursor)) arguments.add(word);
}

// Goes by length alone, so text needs no closing NUL, and a NUL within it is refused.
bool isCallSign(const char* text, size_t length) {
  if (length == 0 || length > kMaxWord) return false;
  for (size_t i = 0; i < length; ++i) {
    char byte = text[i];
    bool letter = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
    bool digit = byte >= '0' && byte <= '9';
    if (!letter && !digit && byte != '-' && byte != '/') return false;
  }
  return true;
}

bool isAx25Call(const char* text, size_t length) {
  return length <= kMaxAx25Call && isCallSign(text, length);
}

bool isCallList(const char* text, long most) {
  long count = 0;
  while (*text != 0) {
    const char* comma = strchr(text, ',');
    size_t length = comma != nullptr ? static_cast<size_t>(comma - text) : strlen(text);
    if (++count > most || !isAx25Call(text, length)) return false;
    text += length;
    if (*text == ',' && *++text == 0) return false;
  }
  return true;
}

void showSafely(char* out, const char* text, size_t length, size_t limit, bool quoteMark) {
  // Cut first, so the closing NUL lands at out[limit] at the furthest.
  if (length > limit) length = limit;
  for (size_t i = 0; i < length; ++i) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    bool shown = byte >= 32 && byte <= 126 && !(quoteMark && byte == '"');
    out[i] = shown ? static_cast<char>(byte) : '?';
  }
  out[length] = 0;
}

const char* baseName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

}  // namespace node
