// The dipole report: heading, a picture of the dipole, one line per value
// of the model and the credit line.
#include "dipole/report.h"

#include "dipole/model.h"
#include "frame/console.h"
#include "frame/credit.h"
#include "frame/numeric.h"
#include "frame/value_line.h"

namespace dipole {

void writeReport() {
  writeLine("Berechnung des Halbwellen-Dipols:");
  writeLine("o-o--------------------|   |--------------------o-o");
  writeLine("                       |   |");
  console.endLine();
  writeValueLine("Frequenz.................: ", f, " MHz");
  writeValueLine("Verkuerzungsfaktor.......: ", V, "");
  writeValueLine("Drahtdurchmesser.........: ", d_mm, " MilliMeter");
  // The half is taken from the truncated length and not truncated again.
  writeValueLine("Dipolhaelfte.............: ", L / 2.0, " Meter");
  writeValueLine("Dipollaenge..............: ", L, " Meter");
  writeValueLine("Strahlungswiderstand.....: ", Rs, " Ohm");
  writeValueLine("Wellenwiderstand.........: ", Zw, " Ohm");
  writeValueLine("Wellenlaenge.............: ", lambda, " Meter");
  console.endLine();
  writeLine(kCredit);
}

}  // namespace dipole
