// Starting a program and waiting for it, shared by the hosted tools. A
// wait with a deadline or a watch blocks SIGCHLD and waits for it with
// sigtimedwait, which musl has as well, waking for each look at the send
// queue; the program is spawned with the mask from before.
#include "hosted/spawn_and_wait.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "hosted/close_descriptors.h"
#include "hosted/descendants.h"

extern char** environ;

namespace hosted {

namespace {

// How often the send queue is looked at while a program runs.
const int64_t kQueueLookMs = 100;

void setHandler(int signalNumber, void (*handler)(int), struct sigaction* old) {
  struct sigaction wanted;
  memset(&wanted, 0, sizeof wanted);
  sigemptyset(&wanted.sa_mask);
  wanted.sa_handler = handler;
  sigaction(signalNumber, &wanted, old);
}

// The send queue over time: it has moved when it emptied or changed since
// the last look. A reading peer takes bytes, so the count changes even
// where the program refills what was taken; one that never reads leaves
// it standing.
class QueueWatch {
 public:
  QueueWatch(const SpawnLimits& limits, int64_t now)
      : descriptor_(limits.watched), stallMs_(limits.stallMs), lastMove_(now) {}

  bool active() const { return descriptor_ >= 0 && stallMs_ > 0; }

  // True when the queue has held the same bytes for the stall time.
  bool stalled(int64_t now) {
    int queued = queuedBytes(descriptor_);
    if (queued <= 0 || queued != lastQueued_) {
      lastQueued_ = queued;
      lastMove_ = now;
      return false;
    }
    return now - lastMove_ >= stallMs_;
  }

 private:
  int descriptor_;
  int64_t stallMs_;
  int64_t lastMove_;
  int lastQueued_ = -1;
};

enum class Outcome { kEnded, kStopped, kStalled };

// Waits for the child until the deadline or a stalled queue; kills it (its
// group) then.
Outcome waitWatching(pid_t child, int* status, const SpawnLimits& limits, const sigset_t& childSignal) {
  QueueWatch watch(limits, monotonicMilliseconds());
  bool deadline = limits.deadline >= 0;
  Outcome outcome = Outcome::kStopped;
  for (;;) {
    pid_t done = waitpid(child, status, WNOHANG);
    if (done == child) return Outcome::kEnded;
    if (done < 0 && errno != EINTR) return Outcome::kEnded;
    int64_t now = monotonicMilliseconds();
    if (watch.active() && watch.stalled(now)) {
      outcome = Outcome::kStalled;
      break;
    }
    int64_t left = deadline ? limits.deadline - now : kQueueLookMs;
    if (left <= 0) break;
    if (watch.active() && left > kQueueLookMs) left = kQueueLookMs;
    struct timespec wait = {static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000L};
    sigtimedwait(&childSignal, nullptr, &wait);
  }
  kill(limits.ownGroup ? -child : child, SIGKILL);
  while (waitpid(child, status, 0) < 0 && errno == EINTR) {
  }
  return outcome;
}

}  // namespace

int64_t monotonicMilliseconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int queuedBytes(int descriptor) {
  // TIOCOUTQ is SIOCOUTQ for a socket: for TCP the bytes not yet
  // acknowledged, for a local socket those not yet read.
  int queued = 0;
  if (ioctl(descriptor, TIOCOUTQ, &queued) != 0) return -1;
  return queued;
}

ProgramEnd spawnAndWait(const char* path, char* const argv[], const SpawnLimits& limits) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

  struct sigaction oldInterrupt, oldQuit;
  setHandler(SIGINT, SIG_IGN, &oldInterrupt);
  setHandler(SIGQUIT, SIG_IGN, &oldQuit);
  // Ignored, SIGCHLD would have the kernel reap the program unseen.
  setHandler(SIGCHLD, SIG_DFL, nullptr);
  bool timed = limits.deadline >= 0 || (limits.watched >= 0 && limits.stallMs > 0);
  sigset_t childSignal, maskBefore;
  sigemptyset(&childSignal);
  sigaddset(&childSignal, SIGCHLD);
  sigprocmask(SIG_BLOCK, timed ? &childSignal : nullptr, &maskBefore);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &maskBefore);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (limits.ownGroup) {
    posix_spawnattr_setpgroup(&attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attributes, flags);
  markDescriptorsCloseOnExec(3);
  bool adopting = limits.endDescendants && adoptDescendants();

  pid_t child;
  ProgramEnd end;
  end.error = posix_spawn(&child, path, &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (end.error == 0) {
    if (timed) {
      Outcome outcome = waitWatching(child, &status, limits, childSignal);
      end.stopped = outcome == Outcome::kStopped;
      end.stalled = outcome == Outcome::kStalled;
    } else {
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }
    if (adopting) endDescendants();
  }
  if (timed) sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
  sigaction(SIGINT, &oldInterrupt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  if (end.error == 0) {
    if (WIFEXITED(status)) end.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  }
  return end;
}

}  // namespace hosted
