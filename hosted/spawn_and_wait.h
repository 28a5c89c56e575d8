// Starting a program and waiting for it, for the hosted tools (vantor-host,
// vantor-node): no shell, standard input /dev/null, only descriptors 0 to 2
// passed on, the interrupt and quit signals left to the program while the
// tool waits, and on request a deadline, a watch of the output's send
// queue and the end of everything the program started.
// C library only, so that the tools link statically against musl.
#ifndef HOSTED_SPAWN_AND_WAIT_H
#define HOSTED_SPAWN_AND_WAIT_H

#include <stdint.h>

#include "hosted/program_end.h"
#include "hosted/queue_watch.h"

namespace hosted {

struct SpawnLimits {
  // On the clock of monotonicMilliseconds; the program (with its process
  // group, when it has one of its own) is killed when it runs until then.
  // Negative: no deadline.
  int64_t deadline = -1;
  // The program leads a process group of its own, so that a stop reaches
  // the programs it started too.
  bool ownGroup = false;
  // Whatever the program started ends with it, also what left its group
  // or session (setsid): see hosted/descendants.h.
  bool endDescendants = false;
  // The watch of the link's send queue, looked at while the program runs:
  // when it says the queue stalled, the other side does not read, and the
  // program is killed (ProgramEnd::stalled). Null: no watch.
  QueueWatch* watch = nullptr;
};

// Milliseconds of CLOCK_MONOTONIC, the clock of every deadline.
int64_t monotonicMilliseconds();

// Starts path with argv (argv[0] first, NULL-terminated) and the tool's
// environment and waits for it. Its standard output and error are the
// tool's, so its bytes reach the caller unchanged; its standard input is
// /dev/null, so that it cannot read what the caller typed ahead; the
// tool's other descriptors are not passed on. As system(3) does, the
// waiting tool ignores SIGINT and SIGQUIT; the program gets those and
// SIGPIPE with their default handling, and SIGCHLD too, so that a tool
// started with it ignored can still wait.
ProgramEnd spawnAndWait(const char* path, char* const argv[], const SpawnLimits& limits = SpawnLimits());

}  // namespace hosted

#endif
