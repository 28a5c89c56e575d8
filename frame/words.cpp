// Command-line words: runs of bytes above code 32. There is no quoting; any
// run of blanks, tabs and control bytes, and every piece border, separates.
#include "words.h"

#include "console.h"

namespace {

bool isSeparator(unsigned char byte) { return byte <= 32; }

// Walks the words of the tail; calls visit(word bytes) for each in turn and
// stops when visit returns false.
template <typename Visit>
void forEachWord(const CommandTail& tail, Visit visit) {
  uint16_t pieces = tail.pieceCount();
  for (uint16_t p = 0; p < pieces; ++p) {
    platform::Bytes piece = tail.piece(p);
    uint16_t i = 0;
    while (i < piece.length) {
      while (i < piece.length && isSeparator(piece.data[i])) ++i;
      if (i == piece.length) break;
      uint16_t begin = i;
      while (i < piece.length && !isSeparator(piece.data[i])) ++i;
      if (!visit(piece.data + begin, static_cast<uint16_t>(i - begin))) return;
    }
  }
}

}  // namespace

int16_t countWords(const CommandTail& tail) {
  int16_t count = 0;
  forEachWord(tail, [&count](const unsigned char*, uint16_t) {
    if (count == 32767) return false;
    ++count;
    return true;
  });
  return count;
}

Text wordOf(const CommandTail& tail, int32_t n) {
  Text word = emptyText();
  if (n < 1) return word;
  int32_t seen = 0;
  forEachWord(tail, [&](const unsigned char* bytes, uint16_t length) {
    if (++seen < n) return true;
    appendBytes(word, bytes, length);
    return false;
  });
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

Text wordAt(int32_t n) {
  if (n == 0) {
    Text path = emptyText();
    path.length = platform::programPath(path.bytes, kTextCapacity);
    return path;
  }
  return wordOf(kPlatformTail, n);
}
