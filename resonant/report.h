// The report of Kreis: the circuit drawing with the three values beside it.
#ifndef RESONANT_REPORT_H
#define RESONANT_REPORT_H

namespace resonant {

// Writes the ten report lines from F, C and L.
void writeReport();

}  // namespace resonant

#endif
