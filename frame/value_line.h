// The value line of the calculators' reports: a label, a real in the field
// every real of the system is printed in (width 10, 3 decimals), a unit.
#ifndef FRAME_VALUE_LINE_H
#define FRAME_VALUE_LINE_H

#include "frame/numeric.h"

static const int16_t kValueWidth = 10;
static const int16_t kValueDecimals = 3;

// Writes label, the value and unit (which brings its own blank, or is
// empty) as one output statement closed by a line end.
void writeValueLine(const char* label, Real value, const char* unit);

#endif
