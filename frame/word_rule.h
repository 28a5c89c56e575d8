// The one rule of the command-line words: a separator is any byte of code
// 32 or less (blank, tab, every control byte); a word is a run of the
// others. Freestanding and header-only, so that the programs' frame and the
// hosted tools (vantor-node, vantor-host) split a line alike.
#ifndef FRAME_WORD_RULE_H
#define FRAME_WORD_RULE_H

inline bool isWordSeparator(unsigned char byte) { return byte <= 32; }

#endif
