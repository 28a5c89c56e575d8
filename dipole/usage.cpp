// The usage text of Dipol, written on every wrong call.
#include "dipole/usage.h"

#include "frame/credit.h"
#include "frame/stops.h"

namespace dipole {

namespace {

const char kRule[] = "----------------------------------------------------------";
// sizeof also counts the closing zero byte, so 59 bytes less 1 give the 58 hyphens.
static_assert(sizeof(kRule) - 1 == 58, "the rule is 58 hyphens");

// Entries are written in this order, each as a statement of its own.
const char* const kUsageLines[] = {
    "AUFRUF: //Dipol FREQ DD",
    kRule,
    "Das Programm berechnet die Laenge eines Halbwellen-Dipols.",
    "Dezimalstellen bitte mit einem . (Punkt) trennen.",
    "   FREQ : die Frequenz in MHZ",
    "     DD : der Drahtdurchmesser in MilliMeter.",
    "BEISPIEL: //Dipol 3.75 2.4",
    kRule,
    kCredit,
};

const uint16_t kUsageLineCount = sizeof(kUsageLines) / sizeof(kUsageLines[0]);
static_assert(kUsageLineCount == 9, "the usage text has nine lines");

}  // namespace

// Never returns, and programMain relies on that: it has no return after these calls and would
// otherwise go on to compute.
void showUsage() { writeUsageAndStop(kUsageLines, kUsageLineCount); }

}  // namespace dipole
