// The program RUN starts in the tests. It prints the path it was started by,
// each word it received and one environment variable, so that the tests see
// exactly what reached it. Some words change what it does:
//   quiet    prints nothing at all        noeol   no line end after the last line
//   exit=N   ends with exit code N        signals a line with its dispositions
//   wait     prints "waiting", then waits until a signal ends it
//   nonblock leaves its standard output non-blocking (it shares the open
//            file with the launcher), as a careless program may
//   fds      a line with the numbers of its open descriptors ("fds 0 1 2"),
//            asked one by one, so that the asking opens none itself
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace {

const char* disposition(int signalNumber) {
  struct sigaction current;
  if (sigaction(signalNumber, nullptr, &current) != 0) return "?";
  if (current.sa_handler == SIG_IGN) return "ign";
  if (current.sa_handler == SIG_DFL) return "dfl";
  return "caught";
}

void writeAll(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t written = write(1, text.data() + done, text.size() - done);
    if (written < 0 && (errno == EAGAIN || errno == EINTR)) {
      struct pollfd writable = {1, POLLOUT, 0};
      poll(&writable, 1, -1);
      continue;
    }
    if (written <= 0) _exit(99);
    done += static_cast<size_t>(written);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool quiet = false, noLineEnd = false, signals = false, wait = false, nonBlocking = false;
  bool descriptors = false;
  int exitCode = 0;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "quiet") == 0) quiet = true;
    if (strcmp(argv[i], "noeol") == 0) noLineEnd = true;
    if (strcmp(argv[i], "signals") == 0) signals = true;
    if (strcmp(argv[i], "wait") == 0) wait = true;
    if (strcmp(argv[i], "nonblock") == 0) nonBlocking = true;
    if (strcmp(argv[i], "fds") == 0) descriptors = true;
    if (strncmp(argv[i], "exit=", 5) == 0) exitCode = atoi(argv[i] + 5);
  }

  std::string out;
  if (!quiet) {
    out += "kid " + std::string(argv[0]) + "\r\n";
    for (int i = 1; i < argc; ++i) out += std::to_string(i) + " [" + argv[i] + "]\r\n";
    if (signals) {
      out += std::string("signals INT=") + disposition(SIGINT) + " QUIT=" + disposition(SIGQUIT) +
             " PIPE=" + disposition(SIGPIPE) + " XFSZ=" + disposition(SIGXFSZ) + "\r\n";
    }
    if (descriptors) {
      out += "fds";
      for (int fd = 0; fd < 1024; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0) out += " " + std::to_string(fd);
      }
      out += "\r\n";
    }
    const char* mark = getenv("KID_MARK");
    out += mark != nullptr ? "env KID_MARK [" + std::string(mark) + "]" : "env KID_MARK unset";
    if (!noLineEnd) out += "\r\n";
  }
  if (wait) out += "waiting\r\n";
  writeAll(out);
  if (nonBlocking) fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
  if (wait) {
    for (;;) pause();
  }
  return exitCode;
}
