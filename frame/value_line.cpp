// The value line of the calculators' reports.
#include "frame/value_line.h"

#include "frame/console.h"

void writeValueLine(const char* label, Real value, const char* unit) {
  console.writeText(label);
  console.writeText(formatReal(value, kValueWidth, kValueDecimals));
  console.writeText(unit);
  console.endLine();
}
