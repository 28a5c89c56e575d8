// vantor-node's formatter against the C library's snprintf for every
// conversion it supports, at every buffer size from 1 to past the whole
// text, and its stop at every conversion it does not support.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "node/format_text.h"

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

// The same text as snprintf, cut as snprintf cuts, and not a byte written
// past the buffer.
template <typename... Values>
void expectAsSnprintf(const char* format, Values... values) {
  char whole[512];
  int full = std::snprintf(whole, sizeof whole, format, values...);
  ASSERT_GE(full, 0);
  ASSERT_LT(static_cast<size_t>(full), sizeof whole);
  for (size_t capacity = 1; capacity <= static_cast<size_t>(full) + 2; ++capacity) {
    char expected[sizeof whole];
    std::snprintf(expected, capacity, format, values...);
    char got[sizeof whole + 1];
    std::memset(got, '#', sizeof got);
    size_t length = node::formatText(got, capacity, format, values...);
    EXPECT_STREQ(got, expected) << "format \"" << format << "\", capacity " << capacity;
    EXPECT_EQ(length, std::strlen(expected)) << "format \"" << format << "\", capacity " << capacity;
    EXPECT_EQ(got[capacity], '#') << "format \"" << format << "\" wrote past capacity " << capacity;
  }
}

TEST(FormatText, TextAndPercentAsSnprintf) {
  expectAsSnprintf("");
  expectAsSnprintf("no conversion at all");
  expectAsSnprintf("100%% sure, %%%% twice");
  expectAsSnprintf("%%");
}

TEST(FormatText, StringsAsSnprintf) {
  const std::string long_text(200, 'x');
  for (const char* value : {"", "a", "DL1ABC-7", "tab\tand \"quote\"", long_text.c_str()}) {
    expectAsSnprintf("%s", value);
    expectAsSnprintf("[%s]", value);
    expectAsSnprintf("%s%s", value, value);
  }
}

TEST(FormatText, IntsAsSnprintf) {
  for (int value : {0, 1, -1, 9, 10, -10, 42, 1000000, INT_MAX, INT_MIN, INT_MIN + 1}) {
    expectAsSnprintf("%d", value);
    expectAsSnprintf("line %d: x", value);
  }
}

TEST(FormatText, LongsAsSnprintf) {
  for (long value : {0L, -7L, 123456789L, LONG_MAX, LONG_MIN, LONG_MIN + 1}) {
    expectAsSnprintf("%ld", value);
    expectAsSnprintf("starts=%ld.", value);
  }
}

TEST(FormatText, LongLongsAsSnprintf) {
  for (long long value : {0LL, 1LL, -1LL, 86400LL, 604800000LL, LLONG_MAX, LLONG_MIN, LLONG_MIN + 1}) {
    expectAsSnprintf("%lld", value);
    expectAsSnprintf("seconds=%lld s", value);
  }
}

TEST(FormatText, SizesAsSnprintf) {
  for (size_t value : {size_t{0}, size_t{255}, size_t{8192}, SIZE_MAX}) {
    expectAsSnprintf("%zu", value);
    expectAsSnprintf("longer than %zu bytes", value);
  }
}

TEST(FormatText, MixedAsSnprintf) {
  expectAsSnprintf("%s, line %d: %s is set on line %d already", "/etc/vantor/vantor.conf", 12,
                   "RUN_LIMIT", 3);
  expectAsSnprintf("<%d>vantor-node[%ld]: %s", 30, 4194304L, "call: caller=DL1ABC program=Dipol");
  expectAsSnprintf("%lld%%%zu%s%d%ld", LLONG_MIN, SIZE_MAX, "-", INT_MIN, LONG_MIN);
}

TEST(FormatText, ANullStringShowsAsNull) {
  char out[16];
  const char* volatile nothing = nullptr;  // unknown to the format check
  EXPECT_EQ(node::formatText(out, sizeof out, "[%s]", nothing), 8u);
  EXPECT_STREQ(out, "[(null)]");
}

TEST(FormatText, NoRoomAtAllWritesNothing) {
  char out[4] = "abc";
  EXPECT_EQ(node::formatText(out, 0, "%s", "text"), 0u);
  EXPECT_STREQ(out, "abc");
}

// Each text ends before the first conversion that the formatter does not
// support, and no argument is read for it or after it: the one argument
// after a supported conversion is a pointer that would crash the test if
// it were read as a text.
struct Refusal {
  const char* format;
  const char* expected;
};

const Refusal kRefusals[] = {
    {"%u then %s", ""},
    {"ok %s, %u then %s", "ok fine, "},
    {"a%5d", "a"},
    {"%-10s|", ""},
    {"%.3s", ""},
    {"%c", ""},
    {"%x", ""},
    {"%f", ""},
    {"%lu", ""},
    {"%llu", ""},
    {"%zd", ""},
    {"%l", ""},
    {"%hd", ""},
    {"%p", ""},
    {"%n", ""},
    {"%08d", ""},
    {"%*d", ""},
    {"ends in %", "ends in "},
    {"%s: %lx", "fine: "},
};

TEST(FormatText, StopsAtAnUnsupportedConversion) {
  const char* const neverRead = reinterpret_cast<const char*>(uintptr_t{1});
  for (const Refusal& refusal : kRefusals) {
    char out[64];
    std::memset(out, '#', sizeof out);
    size_t length = node::formatText(out, sizeof out, refusal.format, "fine", neverRead, neverRead);
    EXPECT_STREQ(out, refusal.expected) << refusal.format;
    EXPECT_EQ(length, std::strlen(refusal.expected)) << refusal.format;
  }
}

#pragma GCC diagnostic pop

}  // namespace
