// Watching a link's send queue for a peer that does not read: the bytes
// the other side has not yet taken (TIOCOUTQ, which is SIOCOUTQ for a
// socket: for TCP the bytes not yet acknowledged, for a local socket
// those not yet read) stand still only when it takes none, since a peer
// that reads changes the count even where the writer refills what it took.
// One watch serves a whole session, the program's runs and the tool's own
// writes alike, so that the time a queue has stood still carries over.
#ifndef HOSTED_QUEUE_WATCH_H
#define HOSTED_QUEUE_WATCH_H

#include <stdint.h>

namespace hosted {

// Bytes in the send queue of `descriptor`, or -1 where it has none to tell
// (a pipe, a file).
int queuedBytes(int descriptor);

class QueueWatch {
 public:
  // No watch until watch() is called.
  QueueWatch() = default;
  void watch(int descriptor, int64_t stallMs) {
    descriptor_ = descriptor;
    stallMs_ = stallMs;
  }
  bool active() const { return descriptor_ >= 0 && stallMs_ > 0; }
  // The last look found bytes in the queue: only then can it stall before
  // the watcher adds more, so only then is it worth looking again soon.
  bool holdsBytes() const { return active() && lastQueued_ > 0; }
  // Looks at the queue at `now` (on the clock of monotonicMilliseconds):
  // true when it has held the same bytes, more than none, for the stall
  // time, or at once when the link has hung up.
  bool stalled(int64_t now);
  // The watcher itself added bytes at `now`: the queue grew by them, which
  // is no sign of the other side. A queue that was empty starts the clock
  // now; one that held bytes keeps the time it last moved.
  void added(int64_t now);

 private:
  int descriptor_ = -1;
  int64_t stallMs_ = 0;
  int64_t lastMove_ = 0;
  int lastQueued_ = -1;  // at the last look; -1: no look yet
};

}  // namespace hosted

#endif
