// The values of one run of Kreis and its resonant-circuit formulas. The two
// constants are the ones the program has always used; they are not each
// other's square, so computing a value back from a computed one does not
// return the value started from. Inputs the formulas cannot take meet a
// fault of the real type (arithmeticFault).
#include "resonant/model.h"

namespace resonant {

Real F;
Real C;
Real L;

namespace {

// Plain numbers, so that no constant needs a constructor run at start.
const double kFrequencyConstant = 159;
const double kCircuitConstant = 25330;

}  // namespace

Real frequencyOf(Real inductance, Real capacitance) {
  return Real(kFrequencyConstant) / squareRoot(inductance * capacitance);
}

Real capacitanceOf(Real frequency, Real inductance) {
  return Real(kCircuitConstant) / (square(frequency) * inductance);
}

Real inductanceOf(Real frequency, Real capacitance) {
  return Real(kCircuitConstant) / (square(frequency) * capacitance);
}

void computeMissingValues() {
  if (F == 0) F = frequencyOf(L, C);
  if (C == 0) C = capacitanceOf(F, L);
  if (L == 0) L = inductanceOf(F, C);
}

}  // namespace resonant
