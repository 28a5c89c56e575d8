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
#include <sys/wait.h>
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

enum class Outcome { kEnded, kStopped, kStalled };

// Waits for the child until the deadline or a stalled queue; kills it (its
// group) then.
Outcome waitWatching(pid_t child, int* status, const SpawnLimits& limits, const sigset_t& childSignal) {
  bool watching = limits.watch != nullptr && limits.watch->active();
  bool deadline = limits.deadline >= 0;
  Outcome outcome = Outcome::kStopped;
  for (;;) {
    pid_t done = waitpid(child, status, WNOHANG);
    if (done == child) return Outcome::kEnded;
    if (done < 0 && errno != EINTR) return Outcome::kEnded;
    int64_t now = monotonicMilliseconds();
    if (watching && limits.watch->stalled(now)) {
      outcome = Outcome::kStalled;
      break;
    }
    int64_t left = deadline ? limits.deadline - now : kQueueLookMs;
    if (left <= 0) break;
    if (watching && left > kQueueLookMs) left = kQueueLookMs;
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

ProgramEnd spawnAndWait(const char* path, char* const argv[], const SpawnLimits& limits) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

  struct sigaction oldInterrupt, oldQuit;
  setHandler(SIGINT, SIG_IGN, &oldInterrupt);
  setHandler(SIGQUIT, SIG_IGN, &oldQuit);
  // Ignored, SIGCHLD would have the kernel reap the program unseen.
  setHandler(SIGCHLD, SIG_DFL, nullptr);
  bool timed = limits.deadline >= 0 || (limits.watch != nullptr && limits.watch->active());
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
