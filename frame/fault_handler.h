// The answer to the arithmetic faults of the real type: the frame's fault
// stop, or a program's own answer around its computation.
#ifndef FRAME_FAULT_HANDLER_H
#define FRAME_FAULT_HANDLER_H

#include <stdint.h>

// A program's own answer to the arithmetic faults of its computation: it
// writes its message and usage text and stops; it never returns.
typedef void (*FaultHandler)(uint16_t stopCode);

// From now on the faults of the real type's arithmetic call handler instead
// of ending through errorStop; nullptr sets the frame's fault stop back.
void installFaultHandler(FaultHandler handler);

// A fault of the real type's arithmetic: calls the installed handler, and
// ends through errorStop with stopCode when there is none (or it returns).
[[noreturn]] void arithmeticFault(uint16_t stopCode);

// The calculators' answer to the faults of their computation: runs compute
// with a handler in force that writes the line "FEHLER: Fuer diese Werte
// gibt es kein Ergebnis !!" and then calls usage, which writes the usage
// text and stops; afterwards the frame's fault stop holds again.
void answerNoResultDuring(void (*compute)(), void (*usage)());

#endif
