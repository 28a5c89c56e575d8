// The usage text of RUN, written when the call names no program.
#include "launcher/usage.h"

#include "frame/credit.h"
#include "frame/stops.h"

namespace launcher {

// Must not return: programMain calls this at a word count of 0, before CONFIG.RUN is read, and
// relies on the run ending here.
void showUsage() {
  static const char kHyphens[] = "-----------------------------------------------------";
  static const char* const kLines[] = {
      "AUFRUF: RUN [PROGNAME [PARAS]]",
      kHyphens,
      "Dieses Programm startet ein EXE-Program aus dem Sub-",
      "directory, welches in CONFIG.RUN eingetragen ist.",
      "Die von Vantor uebergebenen Priv-,Mycall-,usw Parameter",
      "werden an das gewuenschte Programm NICHT mit",
      "uebergeben. Somit ist es moeglich, auch Programme",
      "zu starten, die keine Parameter vertragen.",
      "ACHTUNG: Directory Vantor\\RUN muss exestieren.",
      kHyphens,
      kCredit,
  };
  // The array's size over that of one pointer gives the line count, 11 here, so a line added to
  // kLines needs no change in this call.
  writeUsageAndStop(kLines, sizeof kLines / sizeof kLines[0]);
}

}  // namespace launcher
