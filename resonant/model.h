// The values of one run of Kreis and the resonant-circuit formulas that
// fill in the missing one.
#ifndef RESONANT_MODEL_H
#define RESONANT_MODEL_H

#include <stdint.h>

#include "frame/numeric.h"

namespace resonant {

// Named after the report labels: frequency in MHz, capacitance in pF,
// inductance in uH. A quantity at 0 is the one to compute.
extern Real F;
extern Real C;
extern Real L;

// Resonant frequency in MHz from inductance in uH and capacitance in pF.
Real frequencyOf(Real inductance, Real capacitance);

// Capacitance in pF from frequency in MHz and inductance in uH.
Real capacitanceOf(Real frequency, Real inductance);

// Inductance in uH from frequency in MHz and capacitance in pF.
Real inductanceOf(Real frequency, Real capacitance);

// Replaces each of F, C and L that equals 0, in this order, by its value
// from the other two as they stand at that moment.
void computeMissingValues();

}  // namespace resonant

#endif
