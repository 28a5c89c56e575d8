// The command frame's words and console: the command-line words, the one
// buffered writer to standard output, and the stops that end every run.
#ifndef FRAME_CONSOLE_H
#define FRAME_CONSOLE_H

#include <stdint.h>

#include "frame/text.h"

// ---- Command-line words ---------------------------------------------------

// Number of words in the command tail (runs of bytes above code 32).
int16_t wordCount();

// Word n (1 .. wordCount()); word 0 is the full path of the program file, or
// empty when the platform cannot tell; any other n gives the empty text.
Text wordAt(int32_t n);

// The program path from byte offset on, cut to 255 bytes (empty from its end
// on): word 0 is its first piece, and the pieces reach a path longer than
// one text whole.
Text programPathPiece(uint16_t offset);

// ---- The console writer ---------------------------------------------------

class ConsoleOut {
 public:
  static const uint16_t kBufferSize = 128;

  // Asks whether standard output is a device; empties buffer and status.
  void start();

  // Appends bytes to the current output statement; nothing while the
  // status is not 0. A full buffer is handed over at once; a short write to
  // a file sets the status to kStopShortWrite.
  void writeText(const Text& text);
  void writeText(const char* literal);

  // Closes the statement with CR LF / without a line end. Hands the buffer
  // over when standard output is a device, then calls errorStop if a
  // hand-over has failed. Neither returns in that case.
  void endLine();
  void endStatement();

  // Returns the status and clears it; used after an operation whose failure
  // the caller wants to answer itself.
  uint16_t takeStatus();

  // Records a failure of an operation outside the writer that shares the
  // writer's status (the first failure wins).
  void noteFailure(uint16_t errorNumber);

  // The status check that closes every statement: errorStop when not 0.
  void checkStatus();

  // Hands over whatever the buffer holds, for the stops. Returns the error
  // number if this hand-over failed (0 if it succeeded or had nothing to do).
  uint16_t handOverRest();

  // Has the system write out what it still holds of a non-device standard
  // output, for the stops; returns the error number of that (0: none).
  uint16_t commit();

  // Called on an interrupt request. True while a write is under way: the
  // request is then held, and the writer stops the run as soon as the write
  // has returned and its bytes are counted as handed over.
  bool holdInterrupt();

 private:
  void put(unsigned char byte);
  void handOver();

  unsigned char buffer_[kBufferSize];
  uint16_t fill_;
  bool device_;
  uint16_t status_;
  volatile bool writing_;
  volatile bool interruptHeld_;
};

// The one writer of a program, bound to standard output for the whole run.
extern ConsoleOut console;

// Writes literal as one output statement closed by a line end.
void writeLine(const char* literal);

// ---- Stops ----------------------------------------------------------------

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

// The credit line that the programs print in their usage texts and reports.
extern const char kCredit[];

// Each program's main routine; the frame calls it once after its own start
// and stops with exit code 0 if it returns.
void programMain();

#endif
