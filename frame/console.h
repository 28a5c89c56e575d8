// The command frame's console: the one buffered writer to standard output.
#ifndef FRAME_CONSOLE_H
#define FRAME_CONSOLE_H

#include <stdint.h>

#include "frame/text.h"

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

#endif
