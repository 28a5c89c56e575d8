// A test program of the frame: its words are a script of console and stop
// operations, so that the process tests can drive buffering, stops and
// faults of the real frame from outside.
//   w:TEXT  write TEXT          rep:N:TEXT  write TEXT N times
//   nl      endLine             st          endStatement
//   spin    wait forever (for an interrupt from outside)
//   usage   two usage lines, then the usage stop
//   stop:N  stopProgram(N)      err:N       errorStop(N)
//   words   one line per word: its number and the word in brackets
//   div0 / overflow / ln0 / sqrtneg / exp89   the arithmetic faults
#include "frame/console.h"
#include "frame/numeric.h"
#include "frame/program.h"
#include "frame/stops.h"
#include "frame/words.h"

namespace {

bool startsWith(const Text& word, const char* prefix, uint16_t& rest) {
  uint16_t length = literalLength(prefix);
  if (word.length < length) return false;
  for (uint16_t i = 0; i < length; ++i) {
    if (word.bytes[i] != static_cast<unsigned char>(prefix[i])) return false;
  }
  rest = length;
  return true;
}

bool textEquals(const Text& word, const char* literal) {
  uint16_t rest = 0;
  return startsWith(word, literal, rest) && rest == word.length;
}

int32_t numberAt(const Text& word, uint16_t& at) {
  int32_t value = 0;
  while (at < word.length && word.bytes[at] >= '0' && word.bytes[at] <= '9') {
    value = value * 10 + (word.bytes[at++] - '0');
  }
  return value;
}

Text restOf(const Text& word, uint16_t from) {
  Text rest = emptyText();
  appendBytes(rest, word.bytes + from, static_cast<uint16_t>(word.length - from));
  return rest;
}

volatile int32_t spinning = 0;

void listWords() {
  for (int16_t n = 0; n <= wordCount() + 1; ++n) {
    console.writeText(formatInteger(n, 0));
    console.writeText(" [");
    console.writeText(wordAt(n));
    console.writeText("]");
    console.endLine();
  }
}

void run(const Text& word) {
  uint16_t at = 0;
  if (startsWith(word, "w:", at)) {
    console.writeText(restOf(word, at));
  } else if (startsWith(word, "rep:", at)) {
    int32_t count = numberAt(word, at);
    Text piece = restOf(word, static_cast<uint16_t>(at + 1));
    for (int32_t i = 0; i < count; ++i) console.writeText(piece);
  } else if (textEquals(word, "nl")) {
    console.endLine();
  } else if (textEquals(word, "st")) {
    console.endStatement();
  } else if (textEquals(word, "spin")) {
    for (;;) spinning = spinning + 1;
  } else if (textEquals(word, "usage")) {
    static const char* const kLines[] = {"USAGE: probe SCRIPT", "second line"};
    writeUsageAndStop(kLines, 2);
  } else if (startsWith(word, "stop:", at)) {
    stopProgram(static_cast<uint8_t>(numberAt(word, at)));
  } else if (startsWith(word, "err:", at)) {
    errorStop(static_cast<uint16_t>(numberAt(word, at)));
  } else if (textEquals(word, "words")) {
    listWords();
  } else if (textEquals(word, "div0")) {
    console.writeText(formatReal(Real(1) / Real(0), 10, 3));
  } else if (textEquals(word, "overflow")) {
    console.writeText(formatReal(Real(1e38) * Real(10), 10, 3));
  } else if (textEquals(word, "ln0")) {
    console.writeText(formatReal(naturalLog(Real(0)), 10, 3));
  } else if (textEquals(word, "sqrtneg")) {
    console.writeText(formatReal(squareRoot(Real(-1)), 10, 3));
  } else if (textEquals(word, "exp89")) {
    console.writeText(formatReal(exponential(Real(-89)), 10, 3));
  }
}

}  // namespace

void programMain() {
  for (int16_t n = 1; n <= wordCount(); ++n) run(wordAt(n));
}
