// How every run ends: the normal stop, and the stop after a failed transfer
// or an arithmetic fault.
#include "platform/platform.h"
#include "frame/console.h"

namespace {

// The text after the three-digit number of the runtime-error line.
const char* describeError(uint16_t errorNumber) {
  if (errorNumber == ConsoleOut::kShortWrite) return ": disk write error";
  if (errorNumber >= 150 && errorNumber <= 162) return ": device fault";
  if (errorNumber == 200) return ": division by zero";
  if (errorNumber == 205) return ": floating point overflow";
  if (errorNumber == 207) return ": invalid floating point operation";
  if (errorNumber == 208) return ": overlay interrupt";
  return ": input/output error";
}

}  // namespace

void stopProgram(uint8_t exitCode) {
  // A run that would end as a success but whose last bytes could not be
  // handed over ends as a failed transfer instead: the output is incomplete.
  uint16_t failure = console.handOverRest();
  if (failure != 0 && exitCode == 0) errorStop(failure);
  platform::giveBackInterrupts();
  platform::endProcess(exitCode);
}

void errorStop(uint16_t errorNumber) {
  // The line is written while the frame's handling is still in force, so
  // that a failing write fails instead of raising a signal or a question.
  console.handOverRest();
  Text line = textOf("Runtime error ");
  uint16_t digits = errorNumber % 1000;
  appendByte(line, static_cast<unsigned char>('0' + digits / 100));
  appendByte(line, static_cast<unsigned char>('0' + digits / 10 % 10));
  appendByte(line, static_cast<unsigned char>('0' + digits % 10));
  appendLiteral(line, describeError(errorNumber));
  appendLiteral(line, "\r\n");
  platform::writeOutput(line.bytes, line.length);
  platform::giveBackInterrupts();
  platform::endProcess(static_cast<uint8_t>(errorNumber & 0xFF));
}

void writeUsageAndStop(const char* const* lines, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) writeLine(lines[i]);
  stopProgram(0);
}
