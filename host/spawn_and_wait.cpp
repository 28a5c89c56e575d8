// Starting a program and waiting for it, shared by the hosted tools. The
// wait with a deadline blocks SIGCHLD and waits for it with sigtimedwait,
// which musl has as well; the program is spawned with the mask from before.
#include "host/spawn_and_wait.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/posix/close_descriptors.h"

// Runs one program to its end and reports how it ended. spawnAndWait first sets the signal
// handling and mask, then spawns, waits, and puts back the mask and the two keyboard signals'
// handling. Without a deadline it blocks in waitpid; with one, waitUntil alternates between
// polling the child and sleeping until SIGCHLD or the time limit.
extern char** environ;

namespace {

void setHandler(int signalNumber, void (*handler)(int), struct sigaction* old) {
  struct sigaction wanted;
  memset(&wanted, 0, sizeof wanted);
  sigemptyset(&wanted.sa_mask);
  wanted.sa_handler = handler;
  sigaction(signalNumber, &wanted, old);
}

// Waits for the child until the deadline; kills it (its group) then.
bool waitUntil(pid_t child, int* status, const SpawnLimits& limits, const sigset_t& childSignal) {
  // SIGCHLD is blocked since before the spawn, so a child that ends between the waitpid and the
  // sigtimedwait leaves it pending, and the sleep returns at once.
  for (;;) {
    pid_t done = waitpid(child, status, WNOHANG);
    if (done == child) return false;
    if (done < 0 && errno != EINTR) return false;
    int64_t left = limits.deadline - monotonicMilliseconds();
    if (left <= 0) break;
    // With 2500 ms left this is 2 s and 500000000 ns.
    struct timespec wait = {static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000L};
    // The result is not needed: whatever ended the sleep, the next round asks the child and the
    // clock again.
    sigtimedwait(&childSignal, nullptr, &wait);
  }
  // A negative pid addresses the process group, whose number is the child's own pid.
  kill(limits.ownGroup ? -child : child, SIGKILL);
  // Reaps the killed child, so that no zombie stays and status tells how it ended.
  while (waitpid(child, status, 0) < 0 && errno == EINTR) {
  }
  return true;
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
  bool deadline = limits.deadline >= 0;
  sigset_t childSignal, maskBefore;
  sigemptyset(&childSignal);
  sigaddset(&childSignal, SIGCHLD);
  // With a null set this changes nothing but still fills maskBefore, which the child's attributes
  // need in both cases.
  sigprocmask(SIG_BLOCK, deadline ? &childSignal : nullptr, &maskBefore);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Ignored signals stay ignored across exec, so the child would otherwise inherit the SIG_IGN set
  // above.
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
    // Group 0 means a new group numbered by the child's pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attributes, flags);
  platform_posix::markDescriptorsCloseOnExec(3);

  pid_t child;
  ProgramEnd end;
  // posix_spawn returns the error number itself.
  end.error = posix_spawn(&child, path, &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (end.error == 0) {
    if (deadline) {
      end.stopped = waitUntil(child, &status, limits, childSignal);
    } else {
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  if (deadline) sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
  sigaction(SIGINT, &oldInterrupt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  if (end.error == 0) {
    if (WIFEXITED(status)) end.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  }
  return end;
}
