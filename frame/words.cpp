// Command-line words: runs of bytes above code 32. There is no quoting; any
// run of blanks, tabs and control bytes, and every piece border, separates.
#include "frame/words.h"

#include "frame/word_rule.h"

namespace {

// Walks the words of the tail until it has seen limit of them; returns how
// many it saw and leaves the last of them in last. Counting and picking a
// word are the same walk, so both share it.
int32_t walkWords(const CommandTail& tail, int32_t limit, platform::Bytes& last) {
  int32_t seen = 0;
  uint32_t pieces = tail.pieceCount();
  for (uint32_t p = 0; p < pieces && seen < limit; ++p) {
    platform::Bytes piece = tail.piece(p);
    uint32_t i = 0;
    while (i < piece.length && seen < limit) {
      while (i < piece.length && isWordSeparator(piece.data[i])) ++i;
      if (i == piece.length) break;
      uint32_t begin = i;
      while (i < piece.length && !isWordSeparator(piece.data[i])) ++i;
      last.data = piece.data + begin;
      last.length = i - begin;
      ++seen;
    }
  }
  return seen;
}

}  // namespace

int16_t countWords(const CommandTail& tail) {
  platform::Bytes last = {nullptr, 0};
  return static_cast<int16_t>(walkWords(tail, 32767, last));
}

Text wordOf(const CommandTail& tail, int32_t n) {
  Text word = emptyText();
  platform::Bytes last = {nullptr, 0};
  if (n >= 1 && walkWords(tail, n, last) == n) {
    uint16_t kept = last.length < kTextCapacity ? static_cast<uint16_t>(last.length) : kTextCapacity;
    appendBytes(word, last.data, kept);
  }
  return word;
}

namespace {

const CommandTail kPlatformTail = {platform::tailPieceCount, platform::tailPiece};
int16_t cachedCount = -1;

}  // namespace

int16_t wordCount() {
  if (cachedCount < 0) cachedCount = countWords(kPlatformTail);
  return cachedCount;
}

Text programPathPiece(uint16_t offset) {
  Text piece = emptyText();
  piece.length = platform::programPath(piece.bytes, kTextCapacity, offset);
  return piece;
}

Text wordAt(int32_t n) {
  if (n == 0) return programPathPiece(0);
  return wordOf(kPlatformTail, n);
}
