// How a started program ended, as the hosted tools see it. Freestanding,
// so that vantor-node's logic (and its fuzz targets, which run it against
// ports in memory) takes the same type.
#ifndef HOSTED_PROGRAM_END_H
#define HOSTED_PROGRAM_END_H

namespace hosted {

struct ProgramEnd {
  int error = 0;         // errno of a start that failed; 0 when it ran
  int exitCode = 0;      // when it ended by itself
  int signal = 0;        // the signal that ended it, or 0
  bool stopped = false;  // it ran until the deadline and was killed
  bool stalled = false;  // its output did not move for the stall time and it was killed
};

}  // namespace hosted

#endif
