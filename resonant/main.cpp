// Kreis: works out the missing one of frequency, capacitance and inductance
// of an LC resonant circuit from the other two, given as command words.
#include "frame/console.h"
#include "frame/numeric.h"
#include "resonant/model.h"
#include "resonant/report.h"
#include "resonant/usage.h"

namespace resonant {
namespace {

// The host puts three words of its own behind the user's three.
const int16_t kWordsForUsageOnly = 2;
const int16_t kWordsNeeded = 6;

// Inputs for which the formulas have no value are answered as every other
// wrong call is: a message line and the usage text.
[[noreturn]] void answerNoResult(uint16_t) {
  writeLine(kNoResultMessage);
  showUsage();
}

// Converts word n; a failed word still yields its value 0, which marks the
// quantity to compute just as a word reading 0 does.
Real convertWord(int16_t n) {
  Real value = parseReal(wordAt(n), errorPosition);
  if (errorPosition != 0) ++failureCount;
  return value;
}

}  // namespace
}  // namespace resonant

void programMain() {
  using namespace resonant;
  int16_t words = wordCount();
  if (words <= kWordsForUsageOnly) showUsage();
  if (words < kWordsNeeded) {
    writeLine("Parameter fehlt !!");
    showUsage();
  }
  failureCount = 0;
  F = convertWord(1);
  C = convertWord(2);
  L = convertWord(3);
  if (failureCount >= 2) {
    writeLine("FEHLER: Es kann immer nur ein Wert errechnet werden !!");
    showUsage();
  }
  // Everything is computed before the first report line, so that the
  // answer to a fault leaves no half report behind; the report itself keeps
  // the frame's fault stop.
  installFaultHandler(answerNoResult);
  computeMissingValues();
  installFaultHandler(nullptr);
  writeReport();
  stopProgram(0);
}
