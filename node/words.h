// The words of vantor-node: the programs on offer and their names as a
// caller types them, the split of the user's words as the programs split
// their command line, the argument list of one start, the call-sign rule,
// and caller text made safe to show.
#ifndef NODE_WORDS_H
#define NODE_WORDS_H

#include <stddef.h>

#include "frame/word_rule.h"
#include "hosted/same_letters.h"

namespace node {

const int kMaxWords = 130;  // 255 bytes hold at most 128 words

// The programs on offer, in the order of the program records.
struct Programs {
  const char* const* names;
  int count;
};

// Equal but for the case of ASCII letters.
using hosted::sameLetters;

// The program a typed name means, in any case, or -1.
int programIndex(const Programs& programs, const char* name);

// The argument list of one start: the program path, the user's words, the
// trailer. The words point into the texts they were cut from, in place.
struct Arguments {
  char* values[kMaxWords + 8];
  int count = 0;
  bool full = false;
  void add(char* value);
};

// Adds the words of text, split by the programs' word rule
// (frame/word_rule.h: so empty arguments, unset parameters of the node,
// vanish); each word is NUL-terminated in place.
void addWords(Arguments& arguments, char* text);

// The call sign of a session's first line: letters, digits, '-' and '/'
// only, 1 to kMaxWord bytes. Nothing a shell, a path or a terminal reads
// as anything but a name.
bool isCallSign(const char* text, size_t length);

// An AX.25 call with its SSID, as an AGW header holds it: a call sign of
// at most kMaxAx25Call bytes (DB0VTR-15).
const size_t kMaxAx25Call = 9;
bool isAx25Call(const char* text, size_t length);
// At most `most` such calls by commas (no empty one), none for an empty
// text: AGW_CALLS, read by the settings table and again by the bridge.
bool isCallList(const char* text, long most);

// Caller text as the adapter shows it on the link and in the log: at most
// `limit` bytes of it, every byte outside 32 to 126 (a control byte, a
// telnet command, a byte of another code page) as '?', and, where
// `quoteMark` is set, the double quote as '?' too, since it closes the
// quoted text. `out` must hold limit + 1 bytes.
void showSafely(char* out, const char* text, size_t length, size_t limit, bool quoteMark);

// The last part of a path: the name vantor-node was started under.
const char* baseName(const char* path);

}  // namespace node

#endif
