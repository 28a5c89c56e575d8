// The natural logarithm and the exponential function of the real type, one
// implementation for every platform. They are built from the four basic
// operations of IEEE double alone (no library, no coprocessor instruction),
// which every platform rounds the same way, so every platform gets the same
// bits from them.
#ifndef FRAME_LOG_EXP_H
#define FRAME_LOG_EXP_H

// ln x for every positive finite x, subnormals included.
double logarithmOf(double x);

// e^x for x from -708 to 709, where the result is a normal double.
double exponentialOf(double x);

#endif
