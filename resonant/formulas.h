// The resonant-circuit formulas of Kreis.
#ifndef RESONANT_FORMULAS_H
#define RESONANT_FORMULAS_H

#include "../frame/numeric.h"

// Resonant frequency in MHz from inductance in uH and capacitance in pF.
Real frequencyOf(Real inductance, Real capacitance);

// Capacitance in pF from frequency in MHz and inductance in uH.
Real capacitanceOf(Real frequency, Real inductance);

// Inductance in uH from frequency in MHz and capacitance in pF.
Real inductanceOf(Real frequency, Real capacitance);

// Replaces each of F, C and L that equals 0, in this order, by its value
// from the other two as they stand at that moment.
void computeMissingValues();

#endif
