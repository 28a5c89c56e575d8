// The descendants are found as the processes whose parent is this one, in
// /proc/PID/stat; read with getdents64 and plain reads, so that nothing
// here takes the C library's heap (opendir would).
#include "hosted/descendants.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hosted {

namespace {

// A process that keeps starting new ones between two rounds cannot hold
// the tool for ever: after this many rounds the rest is left to the
// process group's kill.
const int kMaxRounds = 1000;

// The decimal number that the whole of text is, or -1.
long numberOf(const char* text) {
  if (*text == 0) return -1;
  long value = 0;
  for (; *text != 0; ++text) {
    if (*text < '0' || *text > '9' || value > 100000000L) return -1;
    value = value * 10 + (*text - '0');
  }
  return value;
}

// The parent of process `pid`, from /proc/PID/stat: "PID (NAME) STATE
// PPID ...", where NAME may hold blanks and parentheses, so the fields
// are counted from the last ')'. -1 when it cannot be read.
long parentOf(const char* pid) {
  char path[32] = "/proc/";
  size_t length = strlen(pid);
  if (length > 12) return -1;
  memcpy(path + 6, pid, length);
  memcpy(path + 6 + length, "/stat", 6);
  int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return -1;
  char stat[512];
  ssize_t got = read(file, stat, sizeof stat - 1);
  close(file);
  if (got <= 0) return -1;
  stat[got] = 0;
  const char* cursor = strrchr(stat, ')');
  if (cursor == nullptr || cursor[1] != ' ' || cursor[2] == 0 || cursor[3] != ' ') return -1;
  cursor += 4;
  long parent = 0;
  if (*cursor < '0' || *cursor > '9') return -1;
  for (; *cursor >= '0' && *cursor <= '9'; ++cursor) parent = parent * 10 + (*cursor - '0');
  return parent;
}

// Sends SIGKILL to every process whose parent is `self`; how many.
int killChildren(long self) {
  int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return 0;
  int killed = 0;
  alignas(8) char entries[4096];
  for (;;) {
    long got = syscall(SYS_getdents64, proc, entries, sizeof entries);
    if (got <= 0) break;
    // struct linux_dirent64: inode (8), offset (8), record length (2),
    // type (1), then the NUL-terminated name.
    for (long offset = 0; offset + 19 < got;) {
      uint16_t recordLength;
      memcpy(&recordLength, entries + offset + 16, sizeof recordLength);
      if (recordLength == 0) break;
      const char* name = entries + offset + 19;
      long pid = numberOf(name);
      if (pid > 0 && parentOf(name) == self && kill(static_cast<pid_t>(pid), SIGKILL) == 0) ++killed;
      offset += recordLength;
    }
  }
  close(proc);
  return killed;
}

}  // namespace

bool adoptDescendants() { return prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0; }

void endDescendants() {
  long self = static_cast<long>(getpid());
  for (int round = 0; round < kMaxRounds; ++round) {
    int status;
    pid_t done;
    do {
      done = waitpid(-1, &status, WNOHANG);
    } while (done > 0 || (done < 0 && errno == EINTR));
    if (done < 0) return;  // ECHILD: no child, so no descendant, is left
    if (killChildren(self) == 0) return;  // no /proc to find them in
    while (waitpid(-1, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace hosted
