// The value line of the calculators' reports.
#include "frame/console.h"
#include "frame/value_line.h"


void writeValueLine(const char* label, Real value, const char* unit) {
  console.writeText(label);
  console.writeText(formatReal(value, kValueWidth, kValueDecimals));
  console.writeText(unit);
  console.endLine();
}
