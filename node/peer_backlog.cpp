// The peer's backlog of ended sessions, from the kernel's table of TCP
// connections (/proc/net/tcp, or tcp6 for an IPv6 socket): each line names
// the local and the remote address in hexadecimal as the kernel prints
// them, and the state. A connection that this side closed and the peer has
// not stands in FIN_WAIT1, FIN_WAIT2 or CLOSING, also once the process
// that held it has gone. The table is read in small pieces with fixed
// buffers, so that a machine with many connections costs reads, not memory.
#include "node/peer_backlog.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

namespace node {

namespace {

// The states of /proc/net/tcp in which the peer has yet to close.
const char* const kClosedHere[] = {"04", "05", "0B"};  // FIN_WAIT1, FIN_WAIT2, CLOSING

// An address as the table writes it: each 32-bit word of the address as
// it lies in memory, in hexadecimal with capitals, and for the local
// address ":" and the port.
size_t hexWord(char* out, uint32_t word, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = kDigits[word & 15];
    word >>= 4;
  }
  return static_cast<size_t>(digits);
}

size_t tableAddress(char* out, const struct sockaddr_storage& address, bool withPort) {
  size_t length = 0;
  uint16_t port = 0;
  if (address.ss_family == AF_INET) {
    const struct sockaddr_in& in = reinterpret_cast<const struct sockaddr_in&>(address);
    uint32_t word;
    memcpy(&word, &in.sin_addr, sizeof word);
    length += hexWord(out + length, word, 8);
    port = ntohs(in.sin_port);
  } else {
    const struct sockaddr_in6& in6 = reinterpret_cast<const struct sockaddr_in6&>(address);
    for (int i = 0; i < 4; ++i) {
      uint32_t word;
      memcpy(&word, in6.sin6_addr.s6_addr + 4 * i, sizeof word);
      length += hexWord(out + length, word, 8);
    }
    port = ntohs(in6.sin6_port);
  }
  out[length++] = ':';
  if (withPort) length += hexWord(out + length, port, 4);
  out[length] = 0;
  return length;
}

int hexDigit(char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

// One line of the table: "   N: LOCAL REMOTE ST ...". True, with the
// peer's port, when the local address and port are ours, the remote
// address our peer's, and the state one of kClosedHere.
bool closedHere(const char* line, const char* local, const char* remote, uint16_t& port) {
  const char* fields[4];
  int count = 0;
  for (const char* at = line; *at != 0 && count < 4;) {
    while (*at == ' ') ++at;
    if (*at == 0) break;
    fields[count++] = at;
    while (*at != ' ' && *at != 0) ++at;
  }
  if (count < 4) return false;
  size_t localLength = strlen(local);
  size_t remoteLength = strlen(remote);
  if (strncmp(fields[1], local, localLength) != 0 || fields[1][localLength] != ' ') return false;
  if (strncmp(fields[2], remote, remoteLength) != 0) return false;
  unsigned value = 0;
  for (size_t i = 0; i < 4; ++i) {
    int digit = hexDigit(fields[2][remoteLength + i]);
    if (digit < 0) return false;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  port = static_cast<uint16_t>(value);
  for (const char* state : kClosedHere) {
    if (strncmp(fields[3], state, 2) == 0 && (fields[3][2] == ' ' || fields[3][2] == 0)) return true;
  }
  return false;
}

}  // namespace

PeerBacklog peerBacklog(int descriptor) {
  PeerBacklog backlog;
  struct sockaddr_storage ours;
  struct sockaddr_storage theirs;
  socklen_t oursLength = sizeof ours;
  socklen_t theirsLength = sizeof theirs;
  if (getsockname(descriptor, reinterpret_cast<struct sockaddr*>(&ours), &oursLength) != 0 ||
      getpeername(descriptor, reinterpret_cast<struct sockaddr*>(&theirs), &theirsLength) != 0) {
    return backlog;
  }
  if ((ours.ss_family != AF_INET && ours.ss_family != AF_INET6) || theirs.ss_family != ours.ss_family) {
    return backlog;
  }
  char local[48];
  char remote[48];
  tableAddress(local, ours, true);
  tableAddress(remote, theirs, false);
  int table = open(ours.ss_family == AF_INET ? "/proc/net/tcp" : "/proc/net/tcp6", O_RDONLY | O_CLOEXEC);
  if (table < 0) return backlog;
  backlog.known = true;
  // The fields looked at stand in a line's first hundred bytes; the rest
  // of a longer line is skipped.
  char line[128];
  size_t length = 0;
  bool header = true;
  char piece[2048];
  for (;;) {
    ssize_t got = read(table, piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) backlog.known = false;
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      if (piece[i] != '\n') {
        if (length + 1 < sizeof line) line[length++] = piece[i];
        continue;
      }
      line[length] = 0;
      uint16_t port = 0;
      if (!header && closedHere(line, local, remote, port)) {
        if (backlog.count < PeerBacklog::kMost) backlog.ports[backlog.count] = port;
        ++backlog.count;
      }
      header = false;
      length = 0;
    }
  }
  close(table);
  return backlog;
}

void keepPending(PeerBacklog& earlier, const PeerBacklog& now) {
  if (!now.known) {
    earlier.count = 0;
    return;
  }
  if (earlier.count > PeerBacklog::kMost) {
    earlier.count = now.count > 0 ? earlier.count : 0;
    return;
  }
  int kept = 0;
  for (int i = 0; i < earlier.count; ++i) {
    bool pending = false;
    for (int j = 0; j < now.count && j < PeerBacklog::kMost; ++j) pending = pending || now.ports[j] == earlier.ports[i];
    // Beyond what `now` could name, it may still be there.
    if (pending || now.count > PeerBacklog::kMost) earlier.ports[kept++] = earlier.ports[i];
  }
  earlier.count = kept;
}

}  // namespace node
