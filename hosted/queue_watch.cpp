// The send queue over time: it has moved when it emptied or changed since
// the last look.
#include "hosted/queue_watch.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

namespace hosted {

int queuedBytes(int descriptor) {
  int queued = 0;
  if (ioctl(descriptor, TIOCOUTQ, &queued) != 0) return -1;
  return queued;
}

void QueueWatch::added(int64_t now) {
  if (!active()) return;
  int queued = queuedBytes(descriptor_);
  if (lastQueued_ <= 0 || queued <= 0) lastMove_ = now;
  lastQueued_ = queued;
}

bool QueueWatch::stalled(int64_t now) {
  if (!active()) return false;
  // A link that can neither be read nor written (the other end closed a
  // local socket, or a peer reset TCP) takes nothing ever again.
  struct pollfd link = {descriptor_, 0, 0};
  if (poll(&link, 1, 0) == 1 && (link.revents & POLLHUP) != 0) return true;
  int queued = queuedBytes(descriptor_);
  if (queued <= 0 || queued != lastQueued_) {
    lastQueued_ = queued;
    lastMove_ = now;
    return false;
  }
  return now - lastMove_ >= stallMs_;
}

}  // namespace hosted
