// The one start of a program, shared by the three forms: the program
// beside vantor-node, the argument list of the user's words and the
// trailer, the run (replacing the adapter, or waiting with a deadline),
// the refusals on the link and the line in the log.
#ifndef NODE_START_H
#define NODE_START_H

#include <stdint.h>

#include "node/journal.h"
#include "node/ports.h"
#include "node/settings.h"
#include "node/words.h"

namespace node {

// What every start of one run of the adapter shares.
struct Context {
  Ports& ports;
  const Settings& settings;
  const Programs& programs;
  Form form;
};

struct StartOutcome {
  bool ran = false;      // the program was started
  bool stopped = false;  // and killed at the deadline
  bool stalled = false;  // and killed since the caller took none of its output
  int exitCode = 0;      // what the call form ends with: the program's or the adapter's
};

// Starts program `index` with the user's words (each split further at
// blanks) and the trailer privilege, host call sign, caller. kWait stops
// it at `deadline` (on the ports' clock); kReplace gives it the run limit
// of the settings and returns only when nothing was started.
StartOutcome startProgram(const Context& context, int index, char* const* userWords,
                          int userCount, const char* caller, Handover handover, int64_t deadline);

}  // namespace node

#endif
