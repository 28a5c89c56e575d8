// vantor-node's word rules as tables: the call sign of a session's first
// line and the trailer word at their edges, caller text shown safely, the
// split of the user's words, program names in any case.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "node/settings.h"
#include "node/words.h"

namespace {

// Checks the small text rules that the adapter's input passes through, each as a table of inputs
// and expected results walked by one loop. The inputs sit on both sides of a limit: 32 and 33
// bytes, or the characters next to the letters and digits. Texts are held as std::string where a
// zero byte inside has to survive until the call.
struct Verdict {
  std::string text;
  bool good;
};

TEST(NodeWords, CallSignRuleAtItsEdges) {
  const Verdict cases[] = {
      {"DL1ABC", true},
      {"dl1abc-7", true},
      {"DL1ABC/P", true},
      {"-", true},
      {std::string(32, 'A'), true},
      {std::string(33, 'A'), false},
      {"", false},
      {"DL1 ABC", false},
      {"DL1ABC.", false},
      {"DL1$ABC", false},
      {"DL1ABC;ls", false},
      {"DL1_ABC", false},
      {"DL1ABC\t", false},
      {"DL1ABC\r", false},
      {"..", false},
      {"DL1\xc3\x84" "BC", false},
      {std::string("DL1\0ABC", 7), false},
      {"@", false},  // one below 'A'
      {"[", false},  // one above 'Z'
      {"`", false},  // one below 'a'
      {"{", false},  // one above 'z'
      {":", false},  // one above '9'
  };
  // Data and size are passed, not a C string: the case with a zero byte is 7 bytes long and must
  // be refused, where a C string would end at the good word DL1.
  for (const Verdict& verdict : cases) {
    EXPECT_EQ(node::isCallSign(verdict.text.data(), verdict.text.size()), verdict.good)
        << "\"" << verdict.text << "\"";
  }
}

TEST(NodeWords, TrailerWordRuleAtItsEdges) {
  const Verdict cases[] = {
      {"7", true},
      {"!", true},  // 33, the first printable byte that is no blank
      {"~", true},  // 126, the last
      {std::string(32, 'x'), true},
      {std::string(33, 'x'), false},
      {"", false},
      {" ", false},
      {"a b", false},
      {"\x7f", false},
      {"\x1f", false},
      {"\xff", false},
      {"DB0VTR\n", false},
  };
  // This rule takes a C string, so no case holds a zero byte.
  for (const Verdict& verdict : cases) {
    EXPECT_EQ(node::isTrailerWord(verdict.text.c_str()), verdict.good) << "\"" << verdict.text << "\"";
  }
}

// The limit counts the bytes shown, without the terminator; quoteMark set to true turns a double
// quote into a question mark as well.
struct Shown {
  std::string text;
  size_t limit;
  bool quoteMark;
  std::string expected;
};

TEST(NodeWords, CallerTextShownSafely) {
  const Shown cases[] = {
      {"DL1ABC", 40, false, "DL1ABC"},
      {"\x1b[2J", 40, false, "?[2J"},
      {"a\r\nb", 40, false, "a??b"},
      {"\xff\xfb\x01", 40, false, "???"},  // a telnet command
      {"\x7f~ ", 40, false, "?~ "},
      {"say \"hi\"", 40, false, "say \"hi\""},
      {"say \"hi\"", 40, true, "say ?hi?"},
      {std::string("a\0b", 3), 40, false, "a?b"},
      {"abcdef", 3, false, "abc"},
      {"abc", 0, false, ""},
  };
  for (const Shown& shown : cases) {
    char out[64];
    // The filling makes a missing terminator visible: the marks would then follow the text. The
    // function is not told the size of out, so a limit must stay below 64.
    std::memset(out, '#', sizeof out);
    node::showSafely(out, shown.text.data(), shown.text.size(), shown.limit, shown.quoteMark);
    EXPECT_EQ(std::string(out), shown.expected) << "\"" << shown.text << "\"";
  }
}

struct Split {
  std::string line;
  std::vector<std::string> words;
};

TEST(NodeWords, WordsSplitAtEveryByteUpToBlank) {
  const Split cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"3.75 2.4", {"3.75", "2.4"}},
      {"  3.75\t\t2.4  ", {"3.75", "2.4"}},
      {"a\x01" "b\x1f" "c d", {"a", "b", "c", "d"}},
      {"a\x21" "b", {"a!b"}},            // 33 is no separator
      {"x\x7f" "y \xff", {"x\x7fy", "\xff"}},  // nor are 127 and above
      {"\r\nDIPOL\r", {"DIPOL"}},
  };
  for (const Split& split : cases) {
    // addWords takes a writable line, so the const row is copied. The copy stays alive until the
    // words have been compared.
    std::string text = split.line;
    node::Arguments arguments;
    node::addWords(arguments, &text[0]);
    std::vector<std::string> got(arguments.values, arguments.values + arguments.count);
    EXPECT_EQ(got, split.words) << "\"" << split.line << "\"";
    EXPECT_FALSE(arguments.full);
  }
}

// Offers kMaxWords + 10 words, of which kMaxWords + 4 are kept: the last six are dropped, and full
// is the only sign of it.
TEST(NodeWords, TooManyWordsAreMarkedNotKept) {
  std::string text;
  for (int i = 0; i < node::kMaxWords + 10; ++i) text += "w ";
  node::Arguments arguments;
  node::addWords(arguments, &text[0]);
  EXPECT_EQ(arguments.count, node::kMaxWords + 4);
  EXPECT_TRUE(arguments.full);
}

// The answer is the index into names, or -1. A name must match in its whole length, so both Dipo
// and Dipoll fail.
TEST(NodeWords, ProgramNamesInAnyCaseOnly) {
  const char* const names[] = {"Dipol", "Kreis", "RUN"};
  const node::Programs programs = {names, 3};
  struct Name {
    const char* typed;
    int index;
  };
  const Name cases[] = {
      {"Dipol", 0}, {"DIPOL", 0}, {"dipol", 0}, {"kReIs", 1}, {"run", 2}, {"RUN", 2},
      {"", -1},     {"Dipo", -1}, {"Dipoll", -1}, {"//Dipol", -1},
  };
  for (const Name& name : cases) {
    EXPECT_EQ(node::programIndex(programs, name.typed), name.index) << name.typed;
  }
  // '@' and '`' differ by 32 as a letter's two cases do, but are no letters.
  EXPECT_FALSE(node::sameLetters("@", "`"));
  // The same trap at the other end of the alphabet: 91 and 123 lie one above Z and z and also
  // differ by 32.
  EXPECT_FALSE(node::sameLetters("[", "{"));
  EXPECT_TRUE(node::sameLetters("n0call", "N0CALL"));
}

TEST(NodeWords, BaseNameIsWhatFollowsTheLastSlash) {
  EXPECT_STREQ(node::baseName("/var/lib/fbb/pg/dipol"), "dipol");
  EXPECT_STREQ(node::baseName("kreis"), "kreis");
  EXPECT_STREQ(node::baseName("pg/"), "");
}

}  // namespace
