// The values of one run of Kreis, alive from the start to the stop.
#include "circuit_values.h"

Real F;
Real C;
Real L;
int16_t errorPosition = 0;
int16_t failureCount = 0;
