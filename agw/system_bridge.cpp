// The bridge's system part. direwolf gone: every session ends and the
// port is reached again with a backoff of 1 to 30 s. A session is
// vantor-node's own session form with the caller's call given, so its
// help line, prompt, commands, limits and log lines are those of every
// other session; closing the bridge's end of its socket pair is the end
// of its link.
#include "agw/system_bridge.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "hosted/close_descriptors.h"
#include "node/format_text.h"

namespace agw {

namespace {

// Runs the bridge as one poll loop in a single thread. Loop carries bytes between the AGW socket,
// the Bridge and one socket pair per session; Bridge calls back into SystemSessions to start, feed
// and end the child processes. The AGW descriptor lives in SystemSessions but is set and cleared
// by Loop, with -1 meaning not connected. Since a flush or a read can drop the port, it is tested
// again after such a step.
const int64_t kFirstRetryMs = 1000;
const int64_t kLastRetryMs = 30000;
const int kMaxNodeWords = 48;

// Monotonic, so setting the system's clock neither shortens nor stretches a retry or an end wait.
int64_t now() {
  struct timespec clock;
  clock_gettime(CLOCK_MONOTONIC, &clock);
  return static_cast<int64_t>(clock.tv_sec) * 1000 + clock.tv_nsec / 1000000;
}

// Keeps the bridge's end of each session's socket pair by slot, -1 where there is none. Closing
// that end is how a session is told to stop; the process itself is reaped later in Loop::run.
class SystemSessions final : public Sessions {
 public:
  explicit SystemSessions(const SystemOptions& options) : options_(options) {
    for (int& fd : fds_) fd = -1;
    // Under systemd the journal reads a level in front of each line.
    journal_ = getenv("JOURNAL_STREAM") != nullptr;
  }

  bool start(int slot, const char* caller) override;
  bool deliver(int slot, const unsigned char* data, size_t length) override {
    if (fds_[slot] < 0) return true;
    ssize_t done = send(fds_[slot], data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    // A partial send counts as failure, though the part that fitted has been delivered. EPIPE
    // counts as taken: the session has closed its end, which readSession finds out for itself.
    return done == static_cast<ssize_t>(length) || (done < 0 && errno == EPIPE);
  }
  void end(int slot) override { closeSlot(slot); }
  void log(bool notice, const char* line) override {
    if (!options_.log) return;
    char text[260];
    size_t length = node::formatText(text, sizeof text, "%svantor-agw: %s\n",
                                     journal_ ? (notice ? "<5>" : "<6>") : "", line);
    ssize_t ignored = write(2, text, length);
    (void)ignored;
  }

  int fd(int slot) const { return fds_[slot]; }
  void closeSlot(int slot) {
    if (fds_[slot] >= 0) close(fds_[slot]);
    fds_[slot] = -1;
  }
  int agw = -1;

 private:
  const SystemOptions& options_;
  int fds_[kMaxLinks];
  bool journal_ = false;
};

bool SystemSessions::start(int slot, const char* caller) {
  // Room for the node's words, the four added below and the closing null pointer.
  char* argv[kMaxNodeWords + 6];
  int count = 0;
  for (int i = 0; i < options_.nodeCount && count < kMaxNodeWords; ++i) {
    argv[count++] = options_.node[i];
  }
  char noCall[] = "--nocall", callerOption[] = "--caller", mode[] = "session";
  char call[kAgwCall + 1];
  memcpy(call, caller, strnlen(caller, kAgwCall));
  call[strnlen(caller, kAgwCall)] = 0;
  argv[count++] = noCall;
  argv[count++] = callerOption;
  argv[count++] = call;
  argv[count++] = mode;
  argv[count] = nullptr;
  int pair[2];
  // Close-on-exec keeps this pair out of sessions started later. A copy of the bridge's end held
  // there would keep the link open after closeSlot.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) {
    close(pair[0]);
    close(pair[1]);
    return false;
  }
  if (pid == 0) {
    // The session's link is its standard input and output; its errors
    // go where the bridge's go; every other descriptor of the bridge's is
    // closed on exec.
    dup2(pair[1], 0);
    dup2(pair[1], 1);
    // A descriptor of 0 or 1 is by now the session's own input or output and has to stay open.
    if (pair[1] > 1) close(pair[1]);
    hosted::markDescriptorsCloseOnExec(3);
    // An ignored signal stays ignored across exec, and run ignores SIGPIPE for the bridge.
    signal(SIGPIPE, SIG_DFL);
    execv(argv[0], argv);
    // After a failed exec the child leaves without running the bridge's exit handlers; the bridge
    // sees end of file and treats it as a session that ended.
    _exit(127);
  }
  // With this copy left open, recv would not report end of file when the session exits.
  close(pair[1]);
  fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
  fds_[slot] = pair[0];
  return true;
}

class Loop {
 public:
  Loop(const BridgeSettings& settings, const SystemOptions& options)
      : options_(options), sessions_(options), bridge_(settings, sessions_) {}
  int run();

 private:
  void reach();
  void drop(const char* why);
  void readPort();
  void readSession(int slot);
  void flush();

  const SystemOptions& options_;
  SystemSessions sessions_;
  Bridge bridge_;
  int64_t retryAt_ = 0;
  int64_t backoff_ = kFirstRetryMs;
};

// The connect blocks, but holds up no session: none runs while the port is down, as portLost has
// ended them.
void Loop::reach() {
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons(options_.address.port);
  address.sin_addr.s_addr = htonl(options_.address.host);
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) == 0) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    sessions_.agw = fd;
    backoff_ = kFirstRetryMs;
    char line[120];
    node::formatText(line, sizeof line, "agw: connected to %s", options_.shownAddress);
    sessions_.log(false, line);
    bridge_.portConnected();
    flush();
    return;
  }
  // Saved first, since close may overwrite errno.
  int error = errno;
  if (fd >= 0) close(fd);
  char line[160];
  node::formatText(line, sizeof line, "agw: cannot reach %s (error %d); again in %lld s",
                   options_.shownAddress, error, static_cast<long long>(backoff_ / 1000));
  sessions_.log(true, line);
  retryAt_ = now() + backoff_;
  // Failures in a row wait 1, 2, 4, 8, 16 and then 30 s; a connection sets it back to 1.
  backoff_ = backoff_ * 2 > kLastRetryMs ? kLastRetryMs : backoff_ * 2;
}

// portLost also empties both buffers, so half a frame from the old connection cannot run into the
// next one.
void Loop::drop(const char* why) {
  close(sessions_.agw);
  sessions_.agw = -1;
  bridge_.portLost(why);
  retryAt_ = now() + backoff_;
}

void Loop::flush() {
  while (sessions_.agw >= 0) {
    size_t length = 0;
    const unsigned char* out = bridge_.outgoing(length);
    if (length == 0) return;
    ssize_t done = send(sessions_.agw, out, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (done < 0) {
      // What is left stays queued in the bridge, and run asks for POLLOUT as long as something is.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
      drop("the AGW port failed");
      return;
    }
    bridge_.sent(static_cast<size_t>(done));
  }
}

void Loop::readPort() {
  unsigned char data[4096];
  ssize_t got = recv(sessions_.agw, data, sizeof data, MSG_DONTWAIT);
  if (got == 0) {
    drop(bridge_.portClosedCleanly() ? "the AGW port closed"
                                     : "the AGW port closed within a frame");
    return;
  }
  if (got < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) drop("the AGW port failed");
    return;
  }
  if (!bridge_.portBytes(data, static_cast<size_t>(got), now())) drop("a frame it cannot trust");
}

void Loop::readSession(int slot) {
  unsigned char data[kMaxPaclen];
  // Reading at most paclen bytes makes each read exactly one data frame; anything more waits for
  // the next turn.
  ssize_t got = recv(sessions_.fd(slot), data, bridge_.paclen(), MSG_DONTWAIT);
  if (got > 0) {
    bridge_.sessionOutput(slot, data, static_cast<size_t>(got));
    return;
  }
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  // Closes only the session's side. The link stays in use until tend finds its frames out or endBy
  // reached, then disconnects the caller.
  sessions_.closeSlot(slot);
  bridge_.sessionEnded(slot, now());
}

int Loop::run() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGCHLD, SIG_DFL);
  struct pollfd polled[kMaxLinks + 1];
  int owners[kMaxLinks + 1];
  for (;;) {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    int64_t wait = 1000;
    if (sessions_.agw < 0) {
      if (now() >= retryAt_) reach();
      if (sessions_.agw < 0) wait = retryAt_ - now();
    }
    int count = 0;
    if (sessions_.agw >= 0) {
      // Comes before the poll list is built, so that the frames tend queues go out now and the
      // windows are judged on its results.
      wait = bridge_.tend(now());
      flush();
    }
    if (sessions_.agw >= 0) {
      for (int slot = 0; slot < kMaxLinks; ++slot) {
        // A session without room is left unread: its output backs up in the socket pair until its
        // writes block. Its end, too, is noticed only once there is room again.
        if (sessions_.fd(slot) < 0 || !bridge_.wantsOutput(slot)) continue;
        polled[count] = {sessions_.fd(slot), POLLIN, 0};
        owners[count++] = slot;
      }
      size_t queued = 0;
      bridge_.outgoing(queued);
      // POLLOUT is asked for only with bytes queued; an idle socket is nearly always writable and
      // would make the loop spin.
      polled[count] = {sessions_.agw, static_cast<short>(POLLIN | (queued > 0 ? POLLOUT : 0)), 0};
      owners[count++] = -1;
    }
    if (wait < 0) wait = 0;
    // A session that ended is reaped within the wait: SIGCHLD is not
    // caught, so poll does not return for it.
    if (wait > 1000) wait = 1000;
    int ready = poll(polled, static_cast<nfds_t>(count), static_cast<int>(wait));
    if (ready <= 0) continue;
    for (int i = 0; i < count; ++i) {
      if (polled[i].revents == 0) continue;
      if (owners[i] >= 0) {
        if (sessions_.fd(owners[i]) == polled[i].fd) readSession(owners[i]);
      } else if (sessions_.agw >= 0) {
        if ((polled[i].revents & POLLOUT) != 0) flush();
        // The flush above may have dropped the port. A hang-up or error is read as well, because
        // recv's result is what leads to drop.
        if (sessions_.agw >= 0 && (polled[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
          readPort();
        }
      }
    }
    flush();
  }
}

}  // namespace

int runSystemBridge(const BridgeSettings& settings, const SystemOptions& options) {
  // The loop in run has no exit, so this call lasts as long as the process.
  Loop loop(settings, options);
  return loop.run();
}

}  // namespace agw
