// The link with deadlines: every write waits for room with poll, EAGAIN
// included (a started program may leave the shared socket non-blocking),
// and gives up at the write time-out; the adapter's own writes make the
// descriptor non-blocking only while they last, since the programs share
// it. The end of a session waits until the caller's side has taken the
// output, then lingers so that node software between them passes the
// last line on before it sees the link close, longer while that node is
// still busy with the ends of other sessions.
#include "node/system_ports.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include "hosted/close_descriptors.h"
#include "hosted/program_beside.h"
#include "hosted/queue_watch.h"
#include "hosted/spawn_and_wait.h"
#include "node/format_text.h"
#include "node/peer_backlog.h"

namespace node {

namespace {

// How long one wait of the end's queue watch lasts.
const int kQueuePollMs = 10;
// How often the linger looks whether the node is still busy with the ends
// of other sessions.
const int kBacklogPollMs = 200;
// How long a write waits for room, or a read for bytes, between two looks
// at a watched queue.
const int kWatchedWriteWaitMs = 100;

int pollMilliseconds(int64_t left) {
  if (left <= 0) return 0;
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

}  // namespace

void SystemPorts::ignoreBrokenPipe() {
  // A vanished caller must end the session through a failed write, not
  // kill the adapter in the middle of a line. Set only once the adapter
  // writes, so that the call form hands its program the node's handling.
  if (pipeIgnored_) return;
  struct sigaction ignore;
  memset(&ignore, 0, sizeof ignore);
  sigemptyset(&ignore.sa_mask);
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &pipeBefore_);
  pipeIgnored_ = true;
}

void SystemPorts::watchLink() {
  if (!linkWatch_.active() && hosted::queuedBytes(1) >= 0) linkWatch_.watch(1, settings_.writeTimeoutMs);
}

Sent SystemPorts::writeAll(const char* bytes, size_t length) {
  ignoreBrokenPipe();
  watchLink();
  int64_t deadline = now() + settings_.writeTimeoutMs;
  int flags = fcntl(1, F_GETFL);
  bool madeNonBlocking = flags >= 0 && (flags & O_NONBLOCK) == 0;
  if (madeNonBlocking) fcntl(1, F_SETFL, flags | O_NONBLOCK);
  Sent result = Sent::kDone;
  while (length > 0) {
    ssize_t done = write(1, bytes, length);
    if (done > 0) {
      bytes += done;
      length -= static_cast<size_t>(done);
      linkWatch_.added(now());
      continue;
    }
    if (done < 0 && errno == EINTR) continue;
    if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      int64_t left = deadline - now();
      // A queue that has stood still since a program's run counts from then.
      if (left <= 0 || linkWatch_.stalled(now())) {
        result = Sent::kTimedOut;
        break;
      }
      struct pollfd room = {1, POLLOUT, 0};
      int wait = pollMilliseconds(left);
      if (linkWatch_.active() && wait > kWatchedWriteWaitMs) wait = kWatchedWriteWaitMs;
      if (poll(&room, 1, wait) < 0 && errno != EINTR) {
        result = Sent::kFailed;
        break;
      }
      continue;
    }
    result = Sent::kFailed;
    break;
  }
  if (madeNonBlocking) fcntl(1, F_SETFL, flags);
  return result;
}

Sent SystemPorts::writeLine(const char* text, size_t length) {
  // One write with its CR LF: node software that forwards what each read
  // brings must not get the text and its line end apart.
  char line[1024];
  if (length > sizeof line - 2) length = sizeof line - 2;
  memcpy(line, text, length);
  line[length] = '\r';
  line[length + 1] = '\n';
  return writeAll(line, length + 2);
}

Sent SystemPorts::writeText(const char* text, size_t length) { return writeAll(text, length); }

// While it waits for a line, the link's queue is watched too: what went
// out before may stand there untaken, and a caller that reads nothing
// must not hold the session until the idle time; a stalled queue fails
// the read, as a lost link does.
Reception SystemPorts::read(unsigned char* buffer, size_t capacity, int64_t deadline) {
  Reception reception;
  for (;;) {
    if (linkWatch_.stalled(now())) {
      reception.state = Received::kFailed;
      return reception;
    }
    struct pollfd input = {0, POLLIN, 0};
    int wait = pollMilliseconds(deadline - now());
    if (linkWatch_.holdsBytes() && wait > kWatchedWriteWaitMs) wait = kWatchedWriteWaitMs;
    int ready = poll(&input, 1, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      reception.state = Received::kFailed;
      return reception;
    }
    if (ready == 0) {
      if (now() < deadline) continue;  // a wait longer than poll takes at once
      reception.state = Received::kTimedOut;
      return reception;
    }
    ssize_t got = ::read(0, buffer, capacity);
    if (got > 0) {
      reception.state = Received::kBytes;
      reception.count = static_cast<size_t>(got);
      return reception;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    // A node that drops the link at once resets it: as good as an end.
    inputEnded_ = true;
    reception.state = got == 0 || errno == ECONNRESET ? Received::kEnded : Received::kFailed;
    return reception;
  }
}

int64_t SystemPorts::now() { return hosted::monotonicMilliseconds(); }

Found SystemPorts::locate(const char* name, char* path, size_t capacity) {
  switch (hosted::programBeside(name, path, capacity)) {
    case hosted::Beside::kYes:
      return Found::kYes;
    case hosted::Beside::kNotInstalled:
      return Found::kNotInstalled;
    case hosted::Beside::kNoFolder:
      break;
  }
  return Found::kNoFolder;
}

// The call form: the program takes the adapter's place. The run limit
// goes with it as an alarm, which an exec keeps and the programs leave at
// its default, so a program that outlasts it ends by SIGALRM.
RunEnd SystemPorts::replace(const RunOrder& order) {
  RunEnd end;
  // The program gets nothing to read, as when it is spawned.
  int nothing = open("/dev/null", O_RDONLY);
  if (nothing < 0 || (nothing != 0 && dup2(nothing, 0) < 0)) {
    end.error = errno;
    return end;
  }
  if (nothing != 0) close(nothing);
  if (pipeIgnored_) sigaction(SIGPIPE, &pipeBefore_, nullptr);
  struct sigaction alarmDefault;
  memset(&alarmDefault, 0, sizeof alarmDefault);
  sigemptyset(&alarmDefault.sa_mask);
  alarmDefault.sa_handler = SIG_DFL;
  sigaction(SIGALRM, &alarmDefault, nullptr);
  sigset_t alarmOnly;
  sigemptyset(&alarmOnly);
  sigaddset(&alarmOnly, SIGALRM);
  sigprocmask(SIG_UNBLOCK, &alarmOnly, nullptr);
  int64_t limit = order.runLimitMs;
  alarm(limit <= 1000 ? 1 : static_cast<unsigned>((limit + 999) / 1000));
  hosted::markDescriptorsCloseOnExec(3);
  execv(order.path, order.argv);
  end.error = errno;
  alarm(0);
  return end;
}

// The forms that wait: nothing the program starts outlives it, also what
// left its group with setsid, and a caller that takes none of its output
// for the write time-out ends it, so that a link nobody reads is let go
// within that time whatever the program does (the link's send queue is
// watched where it is a socket or a terminal).
RunEnd SystemPorts::run(const RunOrder& order) {
  if (order.handover == Handover::kReplace) return replace(order);
  hosted::SpawnLimits limits;
  limits.deadline = order.deadline;
  limits.ownGroup = true;
  limits.endDescendants = true;
  watchLink();
  limits.watch = &linkWatch_;
  return hosted::spawnAndWait(order.path, order.argv, limits);
}

// The log socket of syslog(3), written to directly: "<PRIORITY>vantor-node[PID]:
// LINE" as one datagram sent with MSG_DONTWAIT, so that a stalled log
// daemon with a full queue drops the line instead of holding the session
// (syslog(3) would wait), and sent without connect, printf or the clock:
// the fewest system calls and pages in front of the call form's exec. The
// daemons stamp a line from the local socket that has no time of its own
// with the time it arrived (journald and rsyslog's imuxsock always, by
// default).
void SystemPorts::log(bool notice, const char* line) {
  char datagram[800];
  size_t length = formatText(datagram, sizeof datagram, "<%d>vantor-node[%ld]: %s",
                             LOG_DAEMON | (notice ? LOG_NOTICE : LOG_INFO),
                             static_cast<long>(getpid()), line);
  if (logSocket_ < 0) logSocket_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (logSocket_ < 0) return;
  struct sockaddr_un address;
  memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  memcpy(address.sun_path, "/dev/log", sizeof "/dev/log");
  sendto(logSocket_, datagram, length, MSG_DONTWAIT | MSG_NOSIGNAL,
         reinterpret_cast<struct sockaddr*>(&address), sizeof address);
}

const char* SystemPorts::environment(const char* name) { return getenv(name); }

// The settings file, read on every call: one open, one fstat, one read,
// one close. O_NONBLOCK, so that a FIFO or a device named there cannot
// hold the open, and only a regular file is read; its size is known
// before the read, so a file of many megabytes is refused unread.
FileRead SystemPorts::readFile(const char* path, char* buffer, size_t capacity) {
  FileRead result;
  int file = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file < 0) {
    result.error = errno;
    result.state = errno == ENOENT ? FileState::kMissing : FileState::kFailed;
    return result;
  }
  struct stat status;
  if (fstat(file, &status) != 0) {
    result.error = errno;
  } else if (!S_ISREG(status.st_mode)) {
    result.state = FileState::kNotRegular;
  } else if (status.st_size < 0 || static_cast<unsigned long long>(status.st_size) >= capacity) {
    result.state = FileState::kTooLarge;
  } else {
    // Read to the buffer's end, so that a file that grew since the fstat
    // still shows as too large.
    ssize_t got;
    do {
      got = ::read(file, buffer, capacity);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      result.error = errno;
    } else if (static_cast<size_t>(got) >= capacity) {
      result.state = FileState::kTooLarge;
    } else {
      result.state = FileState::kRead;
      result.count = static_cast<size_t>(got);
    }
  }
  close(file);
  return result;
}

// Reads and drops what the caller sends for up to `milliseconds`: a caller
// that closes shows here, and nothing is left unread when the adapter
// closes, which would reset the link instead of closing it.
void SystemPorts::discardInput(int64_t milliseconds) {
  if (inputEnded_) {
    poll(nullptr, 0, pollMilliseconds(milliseconds));
    return;
  }
  struct pollfd input = {0, POLLIN, 0};
  if (poll(&input, 1, pollMilliseconds(milliseconds)) <= 0) return;
  char dropped[512];
  ssize_t got = ::read(0, dropped, sizeof dropped);
  if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
    inputEnded_ = true;
  }
}

void SystemPorts::finish(Ending ending) {
  struct stat link;
  if (fstat(1, &link) != 0) return;
  bool socket = S_ISSOCK(link.st_mode);
  if (!socket && !isatty(1)) return;
  ignoreBrokenPipe();
  if (ending == Ending::kLost) {
    if (socket) shutdown(1, SHUT_WR);
    return;
  }
  // Until the other side has everything (the send queue is empty).
  // Bounded by the write time-out, for a caller that does not read, and
  // by a queue that has stood still for it already.
  int64_t deadline = now() + settings_.writeTimeoutMs;
  for (;;) {
    if (hosted::queuedBytes(1) <= 0 || now() >= deadline || linkWatch_.stalled(now())) break;
    discardInput(kQueuePollMs);
  }
  // Then the settle time, unless the caller closes first: node software
  // that checks for a closed link before it passes on what it has read
  // drops the last lines if the close comes right behind them. A node that
  // has not yet closed other sessions of this listener that ended here is
  // busy returning their users and reads nothing; then the linger lasts
  // until it has closed those that were pending a moment after the last
  // line went out (a pass of the node that looked at this link just before
  // the line came may see another session close right after), and the
  // settle time after, so that it has read the line before it sees the
  // close. That much longer at most until the write time-out of the wait
  // above, which bounds the whole end.
  if (ending == Ending::kDeliver && socket && settings_.settleMs > 0) {
    int64_t settled = now() + settings_.settleMs;
    int64_t longest = deadline > settled ? deadline : settled;
    int64_t look = now() + kBacklogPollMs;
    bool looked = false;
    PeerBacklog pending;
    while (!inputEnded_) {
      int64_t moment = now();
      if (!looked && (moment >= look || moment >= settled)) {
        pending = peerBacklog(1);
        looked = true;
      } else if (pending.count > 0) {
        keepPending(pending, peerBacklog(1));
      }
      if (pending.count > 0 && moment + settings_.settleMs > settled) {
        settled = moment + settings_.settleMs < longest ? moment + settings_.settleMs : longest;
      }
      if (moment >= settled) break;
      int64_t until = settled;
      if (!looked && look < until) until = look;
      if (pending.count > 0 && moment + kBacklogPollMs < until) until = moment + kBacklogPollMs;
      discardInput(until - moment);
    }
  }
  if (socket) shutdown(1, SHUT_WR);
}

}  // namespace node
