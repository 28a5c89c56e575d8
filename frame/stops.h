// How every run ends: the normal stop, the stop after a failed transfer or
// an arithmetic fault, the stop on an interrupt request.
#ifndef FRAME_STOPS_H
#define FRAME_STOPS_H

#include <stdint.h>

// The normal stop: hands over the buffer, gives back the interrupt handling
// and ends the process with exitCode. If exitCode is 0 and the last hand-over
// fails, the run ends through errorStop with that error instead.
[[noreturn]] void stopProgram(uint8_t exitCode);

// The stop after a failed transfer or an arithmetic fault: hands over the
// buffer, writes "Runtime error NNN..." straight to standard output and
// ends the process with errorNumber as exit code.
[[noreturn]] void errorStop(uint16_t errorNumber);

// The stop on an interrupt request: the normal stop with kStopInterrupt.
[[noreturn]] void interruptStop();

// The usage-then-stop pattern: writes each line as a statement of its own
// and stops with exit code 0.
[[noreturn]] void writeUsageAndStop(const char* const* lines, uint16_t count);

#endif
