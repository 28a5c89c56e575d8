// Fuzz target of the word splitting (countWords, wordOf) on arbitrary
// command tails made of pieces, as POSIX hands the arguments over. The
// input is a series of pieces, each a length byte (255 adds the next byte,
// so that words longer than a text occur) and that many bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "frame/words.h"
#include "tests/support/text_string.h"

namespace {

std::vector<std::string> pieces;

uint32_t pieceCount() { return static_cast<uint32_t>(pieces.size()); }

platform::Bytes pieceAt(uint32_t index) {
  const std::string& piece = pieces[index];
  platform::Bytes bytes = {reinterpret_cast<const unsigned char*>(piece.data()),
                           static_cast<uint16_t>(piece.size())};
  return bytes;
}

const CommandTail kTail = {pieceCount, pieceAt};

bool separates(unsigned char byte) { return byte <= 32; }

std::string describeTail() {
  std::string all;
  for (const std::string& piece : pieces) all += (all.empty() ? "" : " | ") + fuzz::quoted(piece);
  return "pieces " + all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pieces.clear();
  for (size_t at = 0; at < size;) {
    size_t length = data[at++];
    if (length == 255 && at < size) length += data[at++];
    if (length > size - at) length = size - at;
    pieces.emplace_back(reinterpret_cast<const char*>(data + at), length);
    at += length;
  }

  // The words as the tail shows them: pieces joined by one blank, split at
  // every byte of code 32 or less; and the tail with each separator run
  // folded into one blank and none at either end.
  std::vector<std::string> words;
  std::string current;
  for (const std::string& piece : pieces) {
    for (unsigned char byte : piece + " ") {
      if (!separates(byte)) {
        current += static_cast<char>(byte);
      } else if (!current.empty()) {
        words.push_back(current);
        current.clear();
      }
    }
  }
  std::string folded;
  bool allFit = true;
  for (const std::string& word : words) {
    folded += (folded.empty() ? "" : " ") + word;
    allFit = allFit && word.size() <= kTextCapacity;
  }

  const int16_t count = countWords(kTail);
  FUZZ_CHECK(count == static_cast<int16_t>(words.size()),
             "countWords gave " + std::to_string(count) + " for " + std::to_string(words.size()) +
                 " words in " + describeTail());

  std::string joined;
  for (int16_t n = 1; n <= count; ++n) {
    std::string word = textString(wordOf(kTail, n));
    FUZZ_CHECK(!word.empty(), "word " + std::to_string(n) + " is empty in " + describeTail());
    for (unsigned char byte : word) {
      FUZZ_CHECK(!separates(byte),
                 "word " + std::to_string(n) + " holds a separator in " + describeTail());
    }
    FUZZ_CHECK(word == words[n - 1].substr(0, kTextCapacity),
               "word " + std::to_string(n) + " is " + fuzz::quoted(word) + " in " + describeTail());
    joined += (n == 1 ? "" : " ") + word;
  }
  if (allFit) {
    FUZZ_CHECK(joined == folded, "the words joined give " + fuzz::quoted(joined) +
                                     ", the folded tail is " + fuzz::quoted(folded));
  }

  const int32_t outside[] = {0, -1, count + 1, INT32_MIN, INT32_MAX};
  for (int32_t n : outside) {
    FUZZ_CHECK(wordOf(kTail, n).length == 0,
               "word " + std::to_string(n) + " is not empty in " + describeTail());
  }
  return 0;
}
