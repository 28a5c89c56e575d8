// Fixed-size texts: appends that report whether everything fitted, and the
// NUL-terminated path of a text, which refuses a NUL byte of the text's own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/text.h"
#include "tests/support/text_string.h"

namespace {

// Bytes beyond 255 would be cut without notice. The tests here pass 255 at most, so the starting
// text is as long as they ask.
Text textOfString(const std::string& bytes) {
  Text text = emptyText();
  appendBytes(text, reinterpret_cast<const unsigned char*>(bytes.data()),
              static_cast<uint16_t>(bytes.size()));
  return text;
}

// after - before is the number of added bytes that must get in, also when fitted is false.
struct AppendCase {
  const char* name;
  uint16_t before;  // bytes already in the text
  uint16_t added;   // bytes appended
  bool fitted;
  uint16_t after;   // length afterwards
};

TEST(Text, AppendsSayWhetherEverythingFitted) {
  const AppendCase cases[] = {
      {"into an empty text", 0, 10, true, 10},
      {"nothing into an empty text", 0, 0, true, 0},
      {"up to the last byte", 245, 10, true, 255},
      {"one byte too many", 246, 10, false, 255},
      {"nothing into a full text", 255, 0, true, 255},
      {"one byte into a full text", 255, 1, false, 255},
      {"more than a whole text", 0, 300, false, 255},
  };
  for (const AppendCase& c : cases) {
    Text text = textOfString(std::string(c.before, 'a'));
    std::string tail(c.added, 'b');
    EXPECT_EQ(appendBytes(text, reinterpret_cast<const unsigned char*>(tail.data()), c.added),
              c.fitted)
        << c.name;
    // The old bytes must stay and the front of the tail must follow them. With 246 bytes before
    // and 10 added, that is 246 times a and 9 times b.
    EXPECT_EQ(textString(text), std::string(c.before, 'a') + tail.substr(0, c.after - c.before))
        << c.name;
  }
}

TEST(Text, EveryAppendReportsTheCut) {
  Text text = textOfString(std::string(253, 'd'));
  EXPECT_TRUE(appendByte(text, '/'));
  // 254 bytes are in use, so a takes the last place and b is dropped. A partly stored literal
  // counts as cut.
  EXPECT_FALSE(appendLiteral(text, "ab"));
  EXPECT_EQ(textString(text), std::string(253, 'd') + "/a");
  // Once cut, the text is full: the next non-empty append reports it too.
  EXPECT_FALSE(appendText(text, textOf("x")));
  EXPECT_FALSE(appendByte(text, 'x'));
  // Appending nothing succeeds even on a full text, since no byte is lost.
  EXPECT_TRUE(appendLiteral(text, ""));
  EXPECT_EQ(text.length, 255);
}

TEST(Text, PathIsTheTextWithANulBehind) {
  // 255 is a full text, for which the path needs 256 bytes with its NUL.
  for (uint16_t length : {0, 1, 79, 255}) {
    Text text = textOfString(std::string(length, 'p'));
    char path[kPathCapacity];
    // The filling makes a missing NUL show up as extra x bytes behind the path.
    std::memset(path, 'x', sizeof path);
    ASSERT_TRUE(terminatedPath(text, path)) << length;
    EXPECT_EQ(std::string(path), std::string(length, 'p')) << length;
  }
}

TEST(Text, PathRefusesANulByteOfTheText) {
  // The lengths are given because a string built from a bare literal would end at the first NUL.
  // The NUL stands alone, in the middle and as byte 255; in the middle case a C string would name
  // just "progs".
  for (const std::string& bytes : {std::string("\0", 1), std::string("progs\0/kid.exe", 14),
                                   std::string(254, 'p') + std::string("\0", 1)}) {
    char path[kPathCapacity];
    EXPECT_FALSE(terminatedPath(textOfString(bytes), path)) << bytes.size();
  }
}

}  // namespace
