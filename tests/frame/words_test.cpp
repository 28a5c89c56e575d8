// Word splitting of command tails, whole or in argument pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/words.h"
#include "tests/support/text_string.h"

namespace {

// kTail consists of two functions that get no context, so the tail under test reaches them through
// this variable. Each test sets it before it uses kTail.
std::vector<std::string> pieces;

uint32_t pieceCount() { return static_cast<uint32_t>(pieces.size()); }
// The bytes still belong to the string in pieces, so they are valid only until pieces changes. The
// 32-bit length lets a piece of 70000 bytes through whole.
platform::Bytes pieceAt(uint32_t i) {
  return {reinterpret_cast<const unsigned char*>(pieces[i].data()),
          static_cast<uint32_t>(pieces[i].size())};
}
const CommandTail kTail = {pieceCount, pieceAt};

struct WordCase {
  const char* name;
  std::vector<std::string> tail;  // pieces
  std::vector<std::string> words;
};

TEST(Words, SplitsByTheWordRule) {
  // Some literals are split in two because a hex escape takes in every hex digit after it: "\xE1e"
  // would be read as one escape.
  const std::vector<WordCase> cases = {
      {"blanks and tab", {"   3.75\t2.4  "}, {"3.75", "2.4"}},
      {"empty tail", {""}, {}},
      {"no pieces", {}, {}},
      {"blanks and tabs only", {" \t \t "}, {}},
      {"quotes are word bytes", {"\"a b\""}, {"\"a", "b\""}},
      {"umlauts above 127", {"Gr\x81\xE1" "e x"}, {"Gr\x81\xE1" "e", "x"}},
      {"control bytes separate", {"a\x01" "b\rc\x1f" "d"}, {"a", "b", "c", "d"}},
      {"commas and slashes stay", {"1,5 //x a/b"}, {"1,5", "//x", "a/b"}},
      {"pieces count as joined by a blank", {"ab", "cd", "", " e f "}, {"ab", "cd", "e", "f"}},
      {"a piece with a blank gives two words", {"a b", "c"}, {"a", "b", "c"}},
      {"byte 127 is a word byte", {"\x7f"}, {"\x7f"}},
  };
  for (const WordCase& c : cases) {
    pieces = c.tail;
    EXPECT_EQ(countWords(kTail), static_cast<int16_t>(c.words.size())) << c.name;
    for (size_t i = 0; i < c.words.size(); ++i) {
      // Words are numbered from 1, so words[0] is compared with word 1.
      EXPECT_EQ(textString(wordOf(kTail, static_cast<int32_t>(i + 1))), c.words[i]) << c.name;
    }
    // A number without a word gives an empty text: one past the last, a negative one, and one too
    // large for the int16_t count.
    EXPECT_EQ(wordOf(kTail, static_cast<int32_t>(c.words.size() + 1)).length, 0) << c.name;
    EXPECT_EQ(wordOf(kTail, -1).length, 0) << c.name;
    EXPECT_EQ(wordOf(kTail, 100000).length, 0) << c.name;
  }
}

// The 45 bytes cut off must not come back as a word of their own, so b stays word 2.
TEST(Words, LongWordsAreCutTo255Bytes) {
  pieces = {std::string(300, 'a') + " b"};
  EXPECT_EQ(countWords(kTail), 2);
  EXPECT_EQ(textString(wordOf(kTail, 1)), std::string(255, 'a'));
  EXPECT_EQ(textString(wordOf(kTail, 2)), "b");
}

// A 16-bit offset would wrap at 65536 and never get to byte 70000. The pieces' border also
// separates words, so 3.75 and the run of x count as two.
TEST(Words, PiecesLongerThan65535BytesAreWalkedWhole) {
  pieces = {std::string(70000, ' ') + "3.75", std::string(70000, 'x') + " 2.4"};
  EXPECT_EQ(countWords(kTail), 3);
  EXPECT_EQ(textString(wordOf(kTail, 1)), "3.75");
  EXPECT_EQ(textString(wordOf(kTail, 2)), std::string(255, 'x'));
  EXPECT_EQ(textString(wordOf(kTail, 3)), "2.4");
}

// Empty pieces yield no words, so the first word is number 1 although it stands in piece 70000,
// counted from 0.
TEST(Words, WordsBehindMoreThan65535PiecesCount) {
  pieces.assign(70000, "");
  pieces.push_back("3.75");
  pieces.push_back("2.4");
  EXPECT_EQ(countWords(kTail), 2);
  EXPECT_EQ(textString(wordOf(kTail, 1)), "3.75");
  EXPECT_EQ(textString(wordOf(kTail, 2)), "2.4");
}

// The count is an int16_t; 40000 would wrap to -25536 if it were merely cast.
TEST(Words, CountSaturatesAt32767) {
  pieces.assign(40000, "w");
  EXPECT_EQ(countWords(kTail), 32767);
}

}  // namespace
