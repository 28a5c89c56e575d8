// The usage text of Kreis, written line by line before the program stops.
#include "resonant/usage.h"

#include "frame/credit.h"
#include "frame/stops.h"

namespace resonant {

namespace {

// An array, not a pointer, so that sizeof sees the characters; the subtracted 1 is the terminating
// null.
const char kRule[] = "------------------------------------------------------------";
static_assert(sizeof(kRule) - 1 == 60, "the rule is 60 hyphens wide");

// Written from top to bottom. kRule stands in it twice, as the frame around the explanation, and
// both entries point to the same characters.
const char* const kUsageLines[] = {
    "AUFRUF: //Kreis Freq Kap Ind",
    kRule,
    "Schwingkreis-Berechnung:",
    "Das Programm berechnet aus der Angabe von 2 bekannten Werten",
    "einen unbekannten Wert. Bitte beim Aufruf den unbekannten",
    "Wert mit einem x kennzeichnen. Hier nun die Parameter:",
    "   FREQ : ist die Frequenz in MHz",
    "    KAP : ist die Kapazitaet in pF",
    "    IND : ist die Induktivitaet in uH",
    "BEISPIEL: //Kreis 100 x 10",
    "          In diesem Fall wird die Kapazitaet errechnet.",
    kRule,
    kCredit,
};

// Taken from the table itself, because the array is passed on as a bare pointer that no longer
// carries its length.
const uint16_t kUsageLineCount = sizeof(kUsageLines) / sizeof(kUsageLines[0]);
static_assert(kUsageLineCount == 13, "the usage text has 13 lines");

}  // namespace

void showUsage() { writeUsageAndStop(kUsageLines, kUsageLineCount); }

}  // namespace resonant
