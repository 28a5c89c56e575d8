// A typed program name matches a program in any case: both hosted tools
// compare names so. Header-only, for vantor-node's logic and its fuzz
// targets too.
#ifndef HOSTED_SAME_LETTERS_H
#define HOSTED_SAME_LETTERS_H

namespace hosted {

// Equal but for the case of ASCII letters.
inline bool sameLetters(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 32) : *a;
    char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 32) : *b;
    if (x != y) return false;
    if (x == 0) return true;
  }
}

}  // namespace hosted

#endif
