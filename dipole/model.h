// The dipole model of Dipol: the values of one run, the guarded power, the
// two-decimal truncation, and the formulas that fill the values in.
#ifndef DIPOLE_MODEL_H
#define DIPOLE_MODEL_H

#include "frame/numeric.h"

namespace dipole {

// The values of the run. f is read in MHz, held in Hz while the model runs
// and in MHz again after it; d_mm stays as converted.
extern Real f;
extern Real d_mm;
extern Real V;       // shortening factor
extern Real L;       // full dipole length in metres, truncated
extern Real Rs;      // radiation resistance in ohms, truncated
extern Real Zw;      // characteristic impedance in ohms, truncated
extern Real lambda;  // wavelength in metres

// x to the power y, or -1.0 when x is 1, not positive, or the result would
// leave the range (judged against 1.7e38).
Real guardedPower(Real x, Real y);

// x cut toward zero after its second decimal.
Real truncateTwoDecimals(Real x);

// Computes V, L, Rs, Zw and lambda from f and d_mm. Inputs for which the
// formulas have no value meet a fault of the real type (arithmeticFault).
void computeDipole();

}  // namespace dipole

#endif
