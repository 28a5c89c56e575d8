// What vantor-node's forms and its session do to the world, in one
// interface: the link to the caller (lines out with a deadline, bytes in
// with a deadline, the end of a session), the clock, finding and running a
// program, the system log, the environment and the settings file. SystemPorts
// (system_ports.h) is the real one; the fuzz targets run the same forms
// and session against one in memory.
#ifndef NODE_PORTS_H
#define NODE_PORTS_H

#include <stddef.h>
#include <stdint.h>

#include "hosted/program_end.h"

namespace node {

enum class Sent { kDone, kTimedOut, kFailed };

enum class Received { kBytes, kEnded, kTimedOut, kFailed };

struct Reception {
  Received state = Received::kFailed;
  size_t count = 0;  // with kBytes
};

enum class Found { kYes, kNotInstalled, kNoFolder };

// How a session ends, for the ports' last waits.
enum class Ending {
  kDeliver,  // a last line went out: wait until the caller has it, then linger
  kQuiet,    // nothing more to say: wait until the caller has what went out
  kLost,     // a write failed or timed out: nobody takes anything more
};

// How a program is handed over: the call form replaces the adapter by the
// program (nothing is left to do, and the node sees the program's own exit
// status); the session and the FBB form wait for it.
enum class Handover { kReplace, kWait };

// A small file read whole into a buffer of the caller's.
enum class FileState { kRead, kMissing, kNotRegular, kTooLarge, kFailed };

struct FileRead {
  FileState state = FileState::kFailed;
  size_t count = 0;  // with kRead: the bytes in the buffer
  int error = 0;     // with kFailed: errno
};

struct RunOrder {
  const char* path = nullptr;
  char* const* argv = nullptr;  // argv[0] first, NULL-terminated
  Handover handover = Handover::kWait;
  // kWait: on the clock of now(), when the program is stopped.
  int64_t deadline = 0;
  // kReplace: how long from now the program may run, which the system
  // enforces as far as it can once the adapter is gone. Relative, so that
  // the call form reads no clock.
  int64_t runLimitMs = 0;
};

// How the program ended: the hosted tools' one type. stalled: the caller
// took none of its output for the write time-out, and it was killed.
using RunEnd = hosted::ProgramEnd;

// Every member is pure, so that a set of ports that leaves one out does
// not compile; nothing deletes ports through this interface.
class Ports {
 public:
  // One line to the caller: text and CR LF in one write, within the write
  // time-out.
  virtual Sent writeLine(const char* text, size_t length) = 0;
  // Bytes without a line end (the prompt, the help text), in one write.
  virtual Sent writeText(const char* text, size_t length) = 0;
  // Whatever the caller sent, waiting until deadline at most.
  virtual Reception read(unsigned char* buffer, size_t capacity, int64_t deadline) = 0;
  // Milliseconds of a monotonic clock.
  virtual int64_t now() = 0;
  // The path of program `name` beside vantor-node, if it is installed there.
  virtual Found locate(const char* name, char* path, size_t capacity) = 0;
  // Runs the program; with kReplace it returns only when the start failed.
  virtual RunEnd run(const RunOrder& order) = 0;
  // One line to the system log; notice for refused and limited sessions.
  virtual void log(bool notice, const char* line) = 0;
  virtual const char* environment(const char* name) = 0;
  // The file at path, if it is a regular file of fewer than capacity
  // bytes: read with one read, never waiting on a FIFO or a device.
  virtual FileRead readFile(const char* path, char* buffer, size_t capacity) = 0;
  // The end of a session: waits until the caller has what was written and,
  // after a last line, a little longer or until the caller closes, so that
  // node software between them passes it on before it sees the link close.
  virtual void finish(Ending ending) = 0;

 protected:
  ~Ports() = default;
};

// The adapter's lines to the caller, each one write with its CR LF.
bool say(Ports& ports, const char* text);
// One line from pieces; texts from the caller must be shown safely first.
bool sayf(Ports& ports, const char* format, ...) __attribute__((format(printf, 2, 3)));
// As say, but telling a write time-out from another failure.
Sent sayLine(Ports& ports, const char* text);

}  // namespace node

#endif
