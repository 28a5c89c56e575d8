// The start of every program: the frame takes over the interrupt handling,
// readies the console, runs the program's main routine once and stops.
// Linked into the programs only, since it calls their main routine.
#include "platform/platform.h"
#include "frame/console.h"
#include "frame/program.h"
#include "frame/stops.h"

namespace {

// An interrupt request stops as the normal stop does, with its own code,
// unless the console holds it until the write under way has returned.
void onInterruptRequest() {
  if (!console.holdInterrupt()) interruptStop();
}

}  // namespace

void frameMain() {
  platform::takeOverInterrupts(onInterruptRequest, errorStop);
  console.start();
  programMain();
  stopProgram(0);
}
