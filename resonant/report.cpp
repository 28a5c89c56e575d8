// The report of Kreis: a coil and a capacitor drawn in the first eleven
// columns, and the three values in fields that line up in columns 36 to 45.
#include "resonant/report.h"

#include "frame/console.h"
#include "frame/credit.h"
#include "frame/value_line.h"
#include "resonant/model.h"

namespace resonant {

void writeReport() {
  writeLine("  _______");
  writeLine(" |       |");
  writeValueLine(" / L     |      Frequenz.......F.: ", F, " MHz");
  writeValueLine(" \\       |      Kapazitaet.....C.: ", C, " pF");
  writeValueLine(" /      ---     Induktivitaet..L.: ", L, " uH");
  writeLine(" \\      ---     -----------------------------------");
  console.writeText(" /     C |      ");
  console.writeText(kCredit);
  console.endLine();
  writeLine(" \\       |");
  writeLine(" |       |");
  writeLine("  -------");
}

}  // namespace resonant
