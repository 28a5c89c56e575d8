// The values of one run of Kreis: the three circuit quantities and the
// results of converting the user's words into them.
#ifndef RESONANT_CIRCUIT_VALUES_H
#define RESONANT_CIRCUIT_VALUES_H

#include <stdint.h>

#include "../frame/numeric.h"

// Named after the report labels: frequency in MHz, capacitance in pF,
// inductance in uH. A quantity at 0 is the one to compute.
extern Real F;
extern Real C;
extern Real L;

// The result code of the latest word conversion; only tested for zero.
extern int16_t errorPosition;

// How many of the three words failed to convert.
extern int16_t failureCount;

#endif
