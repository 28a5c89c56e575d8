// Dipol, the half-wave wire dipole calculator: checks the two words of the
// call, runs the model and writes the report.
#include "console.h"
#include "dipole_model.h"
#include "dipole_report.h"
#include "dipole_usage.h"
#include "numeric.h"

namespace {

const char kLettersMessage[] = "FEHLER, Parameter enthaelt Buchstaben !!";

// The host appends three words of its own, so four words mean the user
// gave one and five mean two.
const int16_t kWordsForOneValue = 4;
const int16_t kWordsForTwoValues = 5;

}  // namespace

void programMain() {
  int16_t n = wordCount();
  if (n < kWordsForOneValue) dipole::showUsage();
  if (n < kWordsForTwoValues) {
    writeLine("Parameter fehlt !!");
    dipole::showUsage();
  }
  int16_t errorPosition = 0;
  dipole::f = parseReal(wordAt(1), errorPosition);
  if (errorPosition != 0) {
    writeLine(kLettersMessage);
    dipole::showUsage();
  }
  dipole::d_mm = parseReal(wordAt(2), errorPosition);
  if (errorPosition != 0) {
    writeLine(kLettersMessage);
    dipole::showUsage();
  }
  dipole::computeDipole();
  dipole::writeDipoleReport();
  stopProgram(0);
}
