// The bridge's rules, frame by frame: which frames it acts on, which it
// refuses with a log line, and when a connection's frames go out, are
// asked after and end in a disconnect.
#include "agw/bridge.h"

#include <stdarg.h>
#include <string.h>

#include "hosted/same_letters.h"
#include "node/format_text.h"
#include "node/words.h"

namespace agw {

namespace {

const unsigned char kPidText = 0xF0;  // no layer 3: plain text

// A call from a header field, shown safely in a log line.
void show(char* out, const char* call) {
  node::showSafely(out, call, strlen(call), kAgwCall, true);
}

uint32_t littleEndian32(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// One formatted line to the sessions' log: notice for what was refused or
// went wrong, info for the rest.
void logLine(Sessions& sessions, bool notice, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void logLine(Sessions& sessions, bool notice, const char* format, ...) {
  char line[200];
  va_list arguments;
  va_start(arguments, format);
  node::formatTextList(line, sizeof line, format, arguments);
  va_end(arguments);
  sessions.log(notice, line);
}

}  // namespace

Bridge::Bridge(const BridgeSettings& settings, Sessions& sessions)
    : settings_(settings), sessions_(sessions) {}

void Bridge::portConnected() {
  up_ = true;
  inLength_ = 0;
  outLength_ = 0;
  for (int i = 0; i < settings_.callCount; ++i) queue('X', 0, settings_.calls[i], "", nullptr, 0);
}

void Bridge::portLost(const char* why) {
  logLine(sessions_, true, "agw: %s; ending every session, connecting again", why);
  up_ = false;
  inLength_ = 0;
  outLength_ = 0;
  for (int slot = 0; slot < kMaxLinks; ++slot) {
    if (links_[slot].used) release(slot);
  }
}

void Bridge::queue(char kind, unsigned char port, const char* from, const char* to,
                   const void* data, size_t length) {
  if (!up_ || outLength_ + kAgwHeader + length > sizeof out_) return;
  AgwFrame header;
  header.port = port;
  header.kind = kind;
  header.pid = kind == 'D' ? kPidText : 0;
  // By length, not strncpy: a call longer than the field (none passes the
  // call-sign rule) is cut at its end.
  size_t fromLength = strnlen(from, kAgwCall), toLength = strnlen(to, kAgwCall);
  memcpy(header.from, from, fromLength);
  header.from[fromLength] = 0;
  memcpy(header.to, to, toLength);
  header.to[toLength] = 0;
  header.length = static_cast<uint32_t>(length);
  writeAgwHeader(header, out_ + outLength_);
  if (length > 0) memcpy(out_ + outLength_ + kAgwHeader, data, length);
  outLength_ += kAgwHeader + length;
}

const unsigned char* Bridge::outgoing(size_t& length) const {
  length = outLength_;
  return out_;
}

void Bridge::sent(size_t length) {
  if (length > outLength_) length = outLength_;
  memmove(out_, out_ + length, outLength_ - length);
  outLength_ -= length;
}

int Bridge::find(unsigned char port, const char* remote) const {
  for (int slot = 0; slot < kMaxLinks; ++slot) {
    const Link& link = links_[slot];
    if (link.used && link.port == port && hosted::sameLetters(link.remote, remote)) return slot;
  }
  return -1;
}

int Bridge::stationCall(const char* call) const {
  for (int i = 0; i < settings_.callCount; ++i) {
    if (hosted::sameLetters(settings_.calls[i], call)) return i;
  }
  return -1;
}

// The session ends with the link: whatever it runs with it.
void Bridge::release(int slot) {
  if (links_[slot].running) sessions_.end(slot);
  links_[slot] = Link();
}

void Bridge::disconnect(int slot) {
  const Link& link = links_[slot];
  queue('d', link.port, settings_.calls[link.call], link.remote, nullptr, 0);
  release(slot);
}

void Bridge::connected(const AgwFrame& header, int call) {
  if (find(header.port, header.from) >= 0) return;  // told twice
  char shown[kAgwCall + 1];
  show(shown, header.from);
  size_t length = strlen(header.from);
  if (!node::isCallSign(header.from, length)) {
    logLine(sessions_, true, "agw: refused caller \"%s\"", shown);
    queue('d', header.port, settings_.calls[call], header.from, nullptr, 0);
    return;
  }
  int slot = 0;
  while (slot < kMaxLinks && links_[slot].used) ++slot;
  if (slot == kMaxLinks) {
    logLine(sessions_, true, "agw: caller=%s refused: %d sessions under way", shown, kMaxLinks);
    queue('d', header.port, settings_.calls[call], header.from, nullptr, 0);
    return;
  }
  Link& link = links_[slot];
  link.used = true;
  link.port = header.port;
  link.call = call;
  memcpy(link.remote, header.from, length + 1);
  if (!sessions_.start(slot, link.remote)) {
    logLine(sessions_, true, "agw: caller=%s: no session could start", shown);
    disconnect(slot);
    return;
  }
  link.running = true;
}

void Bridge::received(const AgwFrame& header) {
  int slot = find(header.port, header.from);
  if (slot < 0) {
    char shown[kAgwCall + 1];
    show(shown, header.from);
    logLine(sessions_, true, "agw: ignored data from %s without a session", shown);
    return;
  }
  if (!links_[slot].running || header.length == 0) return;
  // The radio is far slower than a session reads; what the session's end
  // cannot take is dropped rather than held.
  if (!sessions_.deliver(slot, in_ + kAgwHeader, header.length)) {
    logLine(sessions_, true, "agw: caller=%s: input dropped", links_[slot].remote);
  }
}

void Bridge::answered(const AgwFrame& header, const unsigned char* data, int64_t now) {
  int slot = find(header.port, header.to);
  if (slot < 0 || !links_[slot].asked || header.length < 4) return;
  Link& link = links_[slot];
  uint32_t count = littleEndian32(data);
  if (count > 1000) count = 1000;
  link.asked = false;
  link.outstanding = static_cast<int>(count) + link.sentSinceAsk;
  link.nextAsk = now + kAskEveryMs;
}

void Bridge::frame(const AgwFrame& header, const unsigned char* data, int64_t now) {
  if (!isAgwKindKnown(header.kind)) {
    logLine(sessions_, true, "agw: ignored a frame of unknown kind %d",
            static_cast<int>(static_cast<unsigned char>(header.kind)));
    return;
  }
  if (header.kind == 'X') {
    char shown[kAgwCall + 1];
    show(shown, header.from);
    if (header.length >= 1 && data[0] == 1) {
      logLine(sessions_, false, "agw: registered %s", shown);
    } else {
      logLine(sessions_, true, "agw: the AGW port refused to register %s", shown);
    }
    return;
  }
  // A Y answer carries the calls as they were asked: the station's first;
  // the other kinds come from a caller to one of the station's calls.
  if (header.kind == 'Y') {
    if (stationCall(header.from) >= 0) answered(header, data, now);
    return;
  }
  int call = stationCall(header.to);
  if (call < 0) {
    char shown[kAgwCall + 1];
    show(shown, header.to);
    logLine(sessions_, true, "agw: ignored a frame for %s, a call not registered here", shown);
    return;
  }
  if (header.kind == 'C') {
    connected(header, call);
  } else if (header.kind == 'D') {
    received(header);
  } else {  // 'd'
    int slot = find(header.port, header.from);
    if (slot >= 0) {
      logLine(sessions_, false, "agw: caller=%s disconnected", links_[slot].remote);
      release(slot);
    }
  }
}

bool Bridge::portBytes(const unsigned char* data, size_t length, int64_t now) {
  while (length > 0 && up_) {
    // A header first, then exactly its data: nothing is buffered beyond
    // one frame, whatever the port sends.
    size_t wanted = kAgwHeader;
    AgwFrame header;
    if (inLength_ >= kAgwHeader) {
      AgwHeader state = readAgwHeader(in_, header);
      wanted += header.length;
      (void)state;
    }
    size_t take = wanted - inLength_;
    if (take > length) take = length;
    memcpy(in_ + inLength_, data, take);
    inLength_ += take;
    data += take;
    length -= take;
    if (inLength_ < kAgwHeader) return true;
    AgwHeader state = readAgwHeader(in_, header);
    if (state == AgwHeader::kTooLong) {
      // The length cannot be trusted, and with it no frame after it.
      logLine(sessions_, true, "agw: a frame beyond %zu bytes", kAgwMaxData);
      inLength_ = 0;
      return false;
    }
    if (inLength_ < kAgwHeader + header.length) continue;
    if (state == AgwHeader::kBadCall) {
      logLine(sessions_, true, "agw: ignored a frame whose call is not ended");
    } else {
      frame(header, in_ + kAgwHeader, now);
    }
    inLength_ = 0;
  }
  return true;
}

bool Bridge::wantsOutput(int slot) const {
  const Link& link = links_[slot];
  return up_ && link.used && link.running && link.outstanding < kWindow &&
         outLength_ + kAgwHeader + settings_.paclen <= sizeof out_;
}

void Bridge::sessionOutput(int slot, const unsigned char* data, size_t length) {
  Link& link = links_[slot];
  if (!link.used || length == 0) return;
  if (length > settings_.paclen) length = settings_.paclen;
  queue('D', link.port, settings_.calls[link.call], link.remote, data, length);
  ++link.outstanding;
  ++link.sentSinceAsk;
}

void Bridge::sessionEnded(int slot, int64_t now) {
  Link& link = links_[slot];
  if (!link.used || !link.running) return;
  link.running = false;
  link.endBy = now + settings_.endWaitMs;
}

int64_t Bridge::tend(int64_t now) {
  int64_t wait = 1000;
  if (!up_) return wait;
  for (int slot = 0; slot < kMaxLinks; ++slot) {
    Link& link = links_[slot];
    if (!link.used) continue;
    if (!link.running && link.outstanding == 0 && !link.asked) {
      disconnect(slot);
      continue;
    }
    if (!link.running && now >= link.endBy) {
      logLine(sessions_, true, "agw: caller=%s limit=write-timeout frames=%d seconds=%lld",
              link.remote, link.outstanding, static_cast<long long>(settings_.endWaitMs / 1000));
      disconnect(slot);
      continue;
    }
    if (!link.asked && link.outstanding > 0 && now >= link.nextAsk) {
      queue('Y', link.port, settings_.calls[link.call], link.remote, nullptr, 0);
      link.asked = true;
      link.sentSinceAsk = 0;
    }
    if (link.asked || link.outstanding > 0 || !link.running) wait = kAskEveryMs;
  }
  return wait;
}

}  // namespace agw
