// The bridge between direwolf's AGW port and the session: it registers the
// station's call and gives each connection to that call a session of its
// own in a child process, over a socket pair, with the caller's call from
// the connect frame. One poll loop carries every connection, so a slow
// link never delays another: the child's bytes go out in D frames of at
// most PACLEN bytes, and a connection with as many frames outstanding as
// the window allows is not read until direwolf reports fewer (Y). At a
// session's end the bridge waits, bounded, until nothing is outstanding,
// so that the last line is on the air before the disconnect.
#include "node/agw_bridge.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "hosted/close_descriptors.h"
#include "node/agw_frame.h"
#include "node/session.h"
#include "node/system_ports.h"

namespace node {

namespace {

const int kMaxLinks = 16;           // sessions at once
const int kWindow = 8;              // frames outstanding per connection
const int64_t kAskEveryMs = 100;    // how often Y is asked while frames are out
const int64_t kFirstRetryMs = 1000; // the backoff of a lost AGW port
const int64_t kLastRetryMs = 30000;
const unsigned char kPidText = 0xF0;

struct Link {
  bool used = false;
  unsigned char port = 0;
  char remote[kAgwCall + 1] = "";
  int fd = -1;             // the bridge's end of the session's socket pair
  pid_t pid = 0;
  int outstanding = 0;     // frames direwolf still holds: its last answer and those sent since
  bool asked = false;      // a Y is on its way
  int sentSinceAsk = 0;
  int64_t nextAsk = 0;
  bool ending = false;     // the session has ended; the disconnect waits for the frames
  int64_t endBy = 0;
};

class Bridge {
 public:
  explicit Bridge(const Context& context)
      : context_(context), ports_(context.ports), settings_(context.settings) {}

  int run();

 private:
  bool parseAddress();
  void connectPort();
  void lose(const char* why);
  void queueFrame(char kind, unsigned char port, const char* to, const void* data, size_t length);
  void flush();
  void readPort();
  void frame(const AgwFrame& header, const unsigned char* data);
  void connected(const AgwFrame& header);
  void received(const AgwFrame& header, const unsigned char* data);
  void answered(const AgwFrame& header, const unsigned char* data);
  void readSession(Link& link);
  void tend(Link& link);
  void disconnect(Link& link);
  void endLink(Link& link);
  Link* find(unsigned char port, const char* remote);
  bool startSession(Link& link);

  const Context& context_;
  Ports& ports_;
  const Settings& settings_;
  struct sockaddr_in address_;
  int agw_ = -1;
  int64_t retryAt_ = 0;
  int64_t backoff_ = kFirstRetryMs;
  Link links_[kMaxLinks];
  unsigned char in_[kAgwHeader + kAgwMaxData];
  size_t inLength_ = 0;
  unsigned char out_[16384];
  size_t outLength_ = 0;
};

// A dotted IPv4 address and a port, read here rather than by the C
// library's parsers, which would bring their weight to every run.
bool readNumber(const char*& text, unsigned long maximum, unsigned long& value) {
  if (*text < '0' || *text > '9') return false;
  value = 0;
  for (int digits = 0; *text >= '0' && *text <= '9'; ++text, ++digits) {
    value = value * 10 + static_cast<unsigned long>(*text - '0');
    if (digits == 5 || value > maximum) return false;
  }
  return true;
}

bool Bridge::parseAddress() {
  const char* text = settings_.agwAddress;
  uint32_t host = 0;
  unsigned long part = 0;
  for (int i = 0; i < 4; ++i) {
    if (!readNumber(text, 255, part) || *text++ != (i < 3 ? '.' : ':')) return false;
    host = host << 8 | static_cast<uint32_t>(part);
  }
  if (!readNumber(text, 65535, part) || part == 0 || *text != 0) return false;
  memset(&address_, 0, sizeof address_);
  address_.sin_family = AF_INET;
  address_.sin_port = htons(static_cast<uint16_t>(part));
  address_.sin_addr.s_addr = htonl(host);
  return true;
}

// A call into a header field of kAgwCall bytes and its NUL; a longer call
// (none passes the call-sign rule) is cut at the field's end.
void copyCall(char* field, const char* call) {
  size_t length = strnlen(call, kAgwCall);
  memcpy(field, call, length);
  field[length] = 0;
}

void Bridge::queueFrame(char kind, unsigned char port, const char* to, const void* data,
                        size_t length) {
  if (agw_ < 0 || outLength_ + kAgwHeader + length > sizeof out_) return;
  AgwFrame header;
  header.port = port;
  header.kind = kind;
  header.pid = kind == 'D' ? kPidText : 0;
  copyCall(header.from, settings_.hostCall);
  copyCall(header.to, to);
  header.length = static_cast<uint32_t>(length);
  writeAgwHeader(header, out_ + outLength_);
  if (length > 0) memcpy(out_ + outLength_ + kAgwHeader, data, length);
  outLength_ += kAgwHeader + length;
}

void Bridge::flush() {
  while (agw_ >= 0 && outLength_ > 0) {
    ssize_t done = send(agw_, out_, outLength_, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (done < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
      lose("the AGW port failed");
      return;
    }
    memmove(out_, out_ + done, outLength_ - static_cast<size_t>(done));
    outLength_ -= static_cast<size_t>(done);
  }
}

void Bridge::connectPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<struct sockaddr*>(&address_), sizeof address_) == 0) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    agw_ = fd;
    backoff_ = kFirstRetryMs;
    inLength_ = 0;
    outLength_ = 0;
    logf(ports_, settings_, false, "agw: connected to %s", settings_.agwAddress);
    queueFrame('X', 0, "", nullptr, 0);
    flush();
    return;
  }
  int error = errno;
  if (fd >= 0) close(fd);
  logf(ports_, settings_, true, "agw: cannot reach %s (error %d); again in %lld s",
       settings_.agwAddress, error, static_cast<long long>(backoff_ / 1000));
  retryAt_ = ports_.now() + backoff_;
  backoff_ = backoff_ * 2 > kLastRetryMs ? kLastRetryMs : backoff_ * 2;
}

// The AGW port is gone: every session ends as if its link was lost, and
// the bridge connects again after the backoff.
void Bridge::lose(const char* why) {
  logf(ports_, settings_, true, "agw: %s; ending every session, connecting again", why);
  close(agw_);
  agw_ = -1;
  for (Link& link : links_) {
    if (link.used) endLink(link);
  }
  retryAt_ = ports_.now() + backoff_;
}

Link* Bridge::find(unsigned char port, const char* remote) {
  for (Link& link : links_) {
    if (link.used && link.port == port && sameLetters(link.remote, remote)) return &link;
  }
  return nullptr;
}

// Closing the bridge's end ends the session: its reads see the end, and
// a program writing meets a broken pipe at once.
void Bridge::endLink(Link& link) {
  if (link.fd >= 0) close(link.fd);
  link = Link();
}

void Bridge::disconnect(Link& link) {
  queueFrame('d', link.port, link.remote, nullptr, 0);
  endLink(link);
}

bool Bridge::startSession(Link& link) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) {
    close(pair[0]);
    close(pair[1]);
    return false;
  }
  if (pid == 0) {
    // The child: the session's link is its standard input and output, and
    // nothing of the bridge's stays open in it.
    close(pair[0]);
    if (agw_ >= 0) close(agw_);
    for (Link& other : links_) {
      if (other.used && other.fd >= 0) close(other.fd);
    }
    dup2(pair[1], 0);
    dup2(pair[1], 1);
    if (pair[1] > 1) close(pair[1]);
    hosted::markDescriptorsCloseOnExec(3);
    char caller[kAgwCall + 1];
    memcpy(caller, link.remote, sizeof caller);
    Settings session = settings_;
    session.noCall = true;
    session.caller = caller;
    SystemPorts ports(session);
    _exit(runSession(Context{ports, session, context_.programs, Form::kSession}));
  }
  close(pair[1]);
  fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
  link.fd = pair[0];
  link.pid = pid;
  return true;
}

void Bridge::connected(const AgwFrame& header) {
  if (find(header.port, header.from) != nullptr) return;  // told twice
  char shown[kAgwCall + 1];
  showSafely(shown, header.from, strlen(header.from), kAgwCall, true);
  if (!isCallSign(header.from, strlen(header.from))) {
    logf(ports_, settings_, true, "agw: refused caller \"%s\"", shown);
    queueFrame('d', header.port, header.from, nullptr, 0);
    return;
  }
  Link* free = nullptr;
  for (Link& link : links_) {
    if (!link.used) {
      free = &link;
      break;
    }
  }
  if (free == nullptr) {
    logf(ports_, settings_, true, "agw: caller=%s refused: %d sessions under way", shown, kMaxLinks);
    queueFrame('d', header.port, header.from, nullptr, 0);
    return;
  }
  free->used = true;
  free->port = header.port;
  memcpy(free->remote, header.from, sizeof free->remote);
  if (!startSession(*free)) {
    logf(ports_, settings_, true, "agw: caller=%s: no session could start (error %d)", shown, errno);
    disconnect(*free);
  }
}

void Bridge::received(const AgwFrame& header, const unsigned char* data) {
  Link* link = find(header.port, header.from);
  if (link == nullptr || link->fd < 0) {
    if (link == nullptr) {
      char shown[kAgwCall + 1];
      showSafely(shown, header.from, strlen(header.from), kAgwCall, true);
      logf(ports_, settings_, true, "agw: ignored data from %s without a session", shown);
    }
    return;
  }
  // The radio is slower than any session reads; what a full socket pair
  // cannot take is dropped rather than held.
  ssize_t done = send(link->fd, data, header.length, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (done != static_cast<ssize_t>(header.length) && !(done < 0 && errno == EPIPE)) {
    logf(ports_, settings_, true, "agw: caller=%s: input dropped", link->remote);
  }
}

void Bridge::answered(const AgwFrame& header, const unsigned char* data) {
  Link* link = find(header.port, header.to);
  if (link == nullptr || !link->asked || header.length < 4) return;
  uint32_t count = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                   static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
  if (count > 1000) count = 1000;
  link->asked = false;
  link->outstanding = static_cast<int>(count) + link->sentSinceAsk;
  link->nextAsk = ports_.now() + kAskEveryMs;
}

void Bridge::frame(const AgwFrame& header, const unsigned char* data) {
  if (!isAgwKindKnown(header.kind)) {
    logf(ports_, settings_, true, "agw: ignored a frame of unknown kind %d",
         static_cast<int>(static_cast<unsigned char>(header.kind)));
    return;
  }
  if (header.kind == 'X') {
    if (header.length >= 1 && data[0] == 1) {
      logf(ports_, settings_, false, "agw: registered %s", settings_.hostCall);
    } else {
      logWarning(ports_, settings_, "agw: the AGW port refused to register %s", settings_.hostCall);
    }
    return;
  }
  // Y answers carry the calls as they were asked; the other kinds come from
  // the caller to the station's call.
  if (header.kind == 'Y') {
    if (sameLetters(header.from, settings_.hostCall)) answered(header, data);
    return;
  }
  if (!sameLetters(header.to, settings_.hostCall)) {
    char shown[kAgwCall + 1];
    showSafely(shown, header.to, strlen(header.to), kAgwCall, true);
    logf(ports_, settings_, true, "agw: ignored a frame for %s, a call not registered here", shown);
    return;
  }
  if (header.kind == 'C') {
    connected(header);
  } else if (header.kind == 'D') {
    received(header, data);
  } else if (header.kind == 'd') {
    Link* link = find(header.port, header.from);
    if (link != nullptr) {
      logf(ports_, settings_, false, "agw: caller=%s disconnected", link->remote);
      endLink(*link);
    }
  }
}

void Bridge::readPort() {
  ssize_t got = recv(agw_, in_ + inLength_, sizeof in_ - inLength_, MSG_DONTWAIT);
  if (got == 0) {
    lose(inLength_ > 0 ? "the AGW port closed within a frame" : "the AGW port closed");
    return;
  }
  if (got < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) lose("the AGW port failed");
    return;
  }
  inLength_ += static_cast<size_t>(got);
  size_t at = 0;
  while (inLength_ - at >= kAgwHeader) {
    AgwFrame header;
    AgwHeader state = readAgwHeader(in_ + at, header);
    if (state == AgwHeader::kTooLong) {
      // The length cannot be trusted, and with it no frame after it.
      lose("a frame beyond 4096 bytes");
      return;
    }
    if (inLength_ - at < kAgwHeader + header.length) break;
    if (state == AgwHeader::kBadCall) {
      logf(ports_, settings_, true, "agw: ignored a frame whose call is not ended");
    } else {
      frame(header, in_ + at + kAgwHeader);
    }
    if (agw_ < 0) return;
    at += kAgwHeader + header.length;
  }
  memmove(in_, in_ + at, inLength_ - at);
  inLength_ -= at;
}

void Bridge::readSession(Link& link) {
  unsigned char data[2048];
  size_t room = static_cast<size_t>(settings_.paclen);
  if (room > sizeof data) room = sizeof data;
  ssize_t got = recv(link.fd, data, room, MSG_DONTWAIT);
  if (got > 0) {
    queueFrame('D', link.port, link.remote, data, static_cast<size_t>(got));
    ++link.outstanding;
    ++link.sentSinceAsk;
    return;
  }
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  close(link.fd);
  link.fd = -1;
  link.ending = true;
  link.endBy = ports_.now() + settings_.writeTimeoutMs;
}

// The frames of one connection: ask how many are out, and disconnect an
// ended session once none is, or once the wait is over.
void Bridge::tend(Link& link) {
  int64_t now = ports_.now();
  if (link.ending && link.outstanding == 0 && !link.asked) {
    disconnect(link);
    return;
  }
  if (link.ending && now >= link.endBy) {
    logf(ports_, settings_, true, "agw: caller=%s limit=write-timeout frames=%d seconds=%lld",
         link.remote, link.outstanding, static_cast<long long>(settings_.writeTimeoutMs / 1000));
    disconnect(link);
    return;
  }
  if (!link.asked && link.outstanding > 0 && now >= link.nextAsk) {
    queueFrame('Y', link.port, link.remote, nullptr, 0);
    link.asked = true;
    link.sentSinceAsk = 0;
  }
}

int Bridge::run() {
  // AGW has no password: anyone who reaches the port speaks for the
  // station, so only the sysop's explicit word takes one beyond loopback.
  if (!parseAddress() || ((ntohl(address_.sin_addr.s_addr) >> 24) != 127 && !settings_.agwRemote)) {
    logWarning(ports_, settings_, "agw: refused agw-address=%s", settings_.agwAddress);
    say(ports_,
        "vantor-node: AGW_ADDRESS needs an IPv4 HOST:PORT on this machine, or AGW_REMOTE=yes.");
    return 78;
  }
  struct pollfd polled[kMaxLinks + 1];
  Link* owners[kMaxLinks + 1];
  for (;;) {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    int64_t now = ports_.now();
    if (agw_ < 0 && now >= retryAt_) connectPort();
    int count = 0;
    int64_t wait = 1000;
    if (agw_ < 0) {
      wait = retryAt_ - ports_.now();
    } else {
      for (Link& link : links_) {
        if (!link.used) continue;
        tend(link);
        if (!link.used) continue;
        if (link.asked || link.outstanding > 0 || link.ending) wait = kAskEveryMs;
        bool room = outLength_ + kAgwHeader + static_cast<size_t>(settings_.paclen) <= sizeof out_;
        if (link.fd >= 0 && link.outstanding < kWindow && room) {
          polled[count] = {link.fd, POLLIN, 0};
          owners[count++] = &link;
        }
      }
      flush();
      if (agw_ >= 0) {
        polled[count] = {agw_, static_cast<short>(POLLIN | (outLength_ > 0 ? POLLOUT : 0)), 0};
        owners[count++] = nullptr;
      }
    }
    if (wait < 0) wait = 0;
    int ready = poll(polled, static_cast<nfds_t>(count), static_cast<int>(wait));
    if (ready <= 0) continue;
    for (int i = 0; i < count; ++i) {
      if (polled[i].revents == 0) continue;
      if (owners[i] != nullptr) {
        if (owners[i]->used && owners[i]->fd == polled[i].fd) readSession(*owners[i]);
      } else if (agw_ >= 0) {
        if ((polled[i].revents & POLLOUT) != 0) flush();
        if (agw_ >= 0 && (polled[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) readPort();
      }
    }
    flush();
  }
}

}  // namespace

int runAgwBridge(const Context& context) {
  Bridge bridge(context);
  return bridge.run();
}

}  // namespace node
