// Dipol, the half-wave wire dipole calculator: checks the two words of the
// call, runs the model and writes the report.
#include "dipole/model.h"
#include "dipole/report.h"
#include "dipole/usage.h"
#include "frame/console.h"
#include "frame/fault_handler.h"
#include "frame/numeric.h"
#include "frame/program.h"
#include "frame/stops.h"
#include "frame/words.h"

namespace dipole {
namespace {

const char kLettersMessage[] = "FEHLER, Parameter enthaelt Buchstaben !!";

// The host appends three words of its own, so four words mean the user
// gave one and five mean two.
const int16_t kWordsForOneValue = 4;
const int16_t kWordsForTwoValues = 5;

}  // namespace
}  // namespace dipole

void programMain() {
  using namespace dipole;
  int16_t n = wordCount();
  if (n < kWordsForOneValue) showUsage();
  if (n < kWordsForTwoValues) {
    writeLine("Parameter fehlt !!");
    showUsage();
  }
  int16_t errorPosition = 0;
  f = parseReal(wordAt(1), errorPosition);
  if (errorPosition != 0) {
    writeLine(kLettersMessage);
    showUsage();
  }
  d_mm = parseReal(wordAt(2), errorPosition);
  if (errorPosition != 0) {
    writeLine(kLettersMessage);
    showUsage();
  }
  // The whole model runs before the first report line, so a fault in it
  // leaves nothing of the report behind; the report itself keeps the
  // frame's fault stop.
  answerNoResultDuring(computeDipole, showUsage);
  writeReport();
  stopProgram(0);
}
