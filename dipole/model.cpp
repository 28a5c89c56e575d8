// The dipole formulas: shortening factor, length, radiation resistance and
// characteristic impedance from the ratio of wavelength to wire diameter.
#include "dipole/model.h"

namespace dipole {

Real f;
Real d_mm;
Real V;
Real L;
Real Rs;
Real Zw;
Real lambda;

namespace {

Real d;  // wire diameter in metres
Real r;  // ratio of wavelength to wire diameter

}  // namespace

Real guardedPower(Real x, Real y) {
  // The guards answer -1.0 rather than refuse: the formulas take that value
  // like any other. A base within about 1.5e-8 of 1 has the logarithm 0, so
  // the range test below divides by zero: fault 200.
  if (x == 1.0) return -1.0;
  if (x <= 0.0) return -1.0;
  Real g = naturalLog(1.7e38) / naturalLog(x);
  if (g <= y) return -1.0;
  return exponential(naturalLog(x) * y);
}

Real truncateTwoDecimals(Real x) { return wholePart(x * 100.0) / 100.0; }

void computeDipole() {
  f = f * 1000000.0;
  lambda = 300000000.0 / f;
  d = d_mm / 1000.0;
  r = lambda / d;
  // Each logarithm difference is taken before the power is called, so that
  // a negative ratio meets the logarithm's fault (207), not the power's guard.
  Real shorteningOffset = naturalLog(r) - 4.25;
  V = (0.76 / guardedPower(r, 0.16)) * shorteningOffset + 0.0895;
  L = truncateTwoDecimals((lambda / 2.0) * V);
  Real resistanceOffset = naturalLog(r) - 4.61;
  Rs = truncateTwoDecimals((6.6 / guardedPower(r, 0.13)) * resistanceOffset + 55.7);
  Zw = truncateTwoDecimals(naturalLog((L / d) * 0.0575) * 120.0);
  f = f / 1000000.0;
}

}  // namespace dipole
