// How every run ends: the normal stop, and the stop after a failed transfer
// or an arithmetic fault.
#include "platform/platform.h"
#include "platform/stop_codes.h"
#include "frame/console.h"
#include "frame/stops.h"

namespace {

// The text after the three-digit number of the runtime-error line, by stop
// code; every device fault shares the entry of the first one.
struct StopText {
  uint16_t number;
  const char* text;
};

const StopText kStopTexts[] = {
    {kStopShortWrite, ": disk write error"},
    {kStopDeviceFaultFirst, ": device fault"},
    {kStopDivisionByZero, ": division by zero"},
    {kStopOverflow, ": floating point overflow"},
    {kStopInvalidOperation, ": invalid floating point operation"},
    {kStopOverlayInterrupt, ": overlay interrupt"},
};

// Any other number is the system's error number of a failed transfer.
const char kOtherStopText[] = ": input/output error";

const char* describeError(uint16_t errorNumber) {
  if (errorNumber >= kStopDeviceFaultFirst && errorNumber <= kStopDeviceFaultLast) {
    errorNumber = kStopDeviceFaultFirst;
  }
  for (const StopText& entry : kStopTexts) {
    if (entry.number == errorNumber) return entry.text;
  }
  return kOtherStopText;
}

}  // namespace

void stopProgram(uint8_t exitCode) {
  // A run that would end as a success but whose last bytes could not be
  // handed over ends as a failed transfer instead: the output is incomplete.
  // What the system still holds is written out while the frame's own
  // device-fault handling is in force: after the give-back a fault there
  // would put its question to the console, after a run ended as a success.
  uint16_t failure = console.handOverRest();
  uint16_t commitFailure = console.commit();
  if (failure == 0) failure = commitFailure;
  if (failure != 0 && exitCode == 0) errorStop(failure);
  platform::giveBackInterrupts();
  platform::endProcess(exitCode);
}

void errorStop(uint16_t errorNumber) {
  // The line is written while the frame's handling is still in force, so
  // that a failing write fails instead of raising a signal or a question.
  console.handOverRest();
  // The last three digits of the number, leading zeros kept, go over the
  // zeros from the right.
  Text line = textOf("Runtime error 000");
  uint16_t rest = errorNumber;
  for (uint16_t place = 1; place <= 3; ++place) {
    line.bytes[line.length - place] = static_cast<unsigned char>('0' + rest % 10);
    rest = static_cast<uint16_t>(rest / 10);
  }
  appendLiteral(line, describeError(errorNumber));
  appendLiteral(line, "\r\n");
  platform::writeOutput(line.bytes, line.length);
  console.commit();
  platform::giveBackInterrupts();
  platform::endProcess(static_cast<uint8_t>(errorNumber & 0xFF));
}

void interruptStop() { stopProgram(kStopInterrupt); }

void writeUsageAndStop(const char* const* lines, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) writeLine(lines[i]);
  stopProgram(0);
}
