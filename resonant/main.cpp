// Kreis: works out the missing one of frequency, capacitance and inductance
// of an LC resonant circuit from the other two, given as command words.
#include "frame/console.h"
#include "frame/fault_handler.h"
#include "frame/numeric.h"
#include "frame/program.h"
#include "frame/stops.h"
#include "frame/words.h"
#include "resonant/model.h"
#include "resonant/report.h"
#include "resonant/usage.h"

namespace resonant {
namespace {

// The host puts three words of its own behind the user's three.
const int16_t kWordsForUsageOnly = 2;
const int16_t kWordsNeeded = 6;

// Converts word n; a failed word still yields its value 0, which marks the
// quantity to compute just as a word reading 0 does, and counts in
// failures.
Real convertWord(int16_t n, int16_t& failures) {
  int16_t errorPosition = 0;
  Real value = parseReal(wordAt(n), errorPosition);
  if (errorPosition != 0) ++failures;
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
  int16_t failures = 0;
  F = convertWord(1, failures);
  C = convertWord(2, failures);
  L = convertWord(3, failures);
  if (failures >= 2) {
    writeLine("FEHLER: Es kann immer nur ein Wert errechnet werden !!");
    showUsage();
  }
  // Everything is computed before the first report line, so that the
  // answer to a fault leaves no half report behind; the report itself keeps
  // the frame's fault stop.
  answerNoResultDuring(computeMissingValues, showUsage);
  writeReport();
  stopProgram(0);
}
