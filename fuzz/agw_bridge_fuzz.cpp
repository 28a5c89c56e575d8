// The AGW bridge's rules on whatever reaches the AGW port: the input is the
// port's byte stream, fed in pieces of changing size, while sessions in
// memory answer every connection and end after a few frames, and the
// clock moves on. Whatever comes in, the bridge must start a session only
// in a free slot and never more than it has slots, hand a session only
// what its caller sent, end every session when the port is lost, and send
// the port only whole frames of its own: known kinds, its own calls,
// data within PACLEN.
#include <cstring>

#include "agw/bridge.h"
#include "fuzz/fuzz_check.h"

namespace {

const size_t kPaclen = 40;
const char* const kCalls[] = {"DB0VTR-5", "DB0VTR-6"};

class MemorySessions final : public agw::Sessions {
 public:
  bool running[agw::kMaxLinks] = {};
  int written[agw::kMaxLinks] = {};

  bool start(int slot, const char* caller) override {
    FUZZ_CHECK(slot >= 0 && slot < agw::kMaxLinks, "a slot out of range");
    FUZZ_CHECK(!running[slot], "a session started in a slot in use");
    FUZZ_CHECK(std::strlen(caller) < agw::kAgwCall, "a caller beyond its field");
    running[slot] = true;
    written[slot] = 0;
    return true;
  }
  bool deliver(int slot, const unsigned char*, size_t length) override {
    FUZZ_CHECK(running[slot], "input for a session that is not running");
    FUZZ_CHECK(length > 0 && length <= agw::kAgwMaxData, "input beyond a frame");
    return true;
  }
  void end(int slot) override {
    FUZZ_CHECK(running[slot], "a session ended twice");
    running[slot] = false;
  }
  void log(bool, const char* line) override {
    FUZZ_CHECK(std::strlen(line) < 200, "a log line beyond its buffer");
  }
};

bool isStationCall(const char* call) {
  return std::strcmp(call, kCalls[0]) == 0 || std::strcmp(call, kCalls[1]) == 0;
}

// Everything the bridge queued for the port: whole frames of its own.
void drain(agw::Bridge& bridge) {
  size_t length = 0;
  const unsigned char* out = bridge.outgoing(length);
  size_t at = 0;
  while (at < length) {
    FUZZ_CHECK(length - at >= agw::kAgwHeader, "a header cut short in the output");
    agw::AgwFrame frame;
    FUZZ_CHECK(agw::readAgwHeader(out + at, frame) == agw::AgwHeader::kGood, "a bad header sent");
    FUZZ_CHECK(std::strchr("XDdY", frame.kind) != nullptr, "a frame of another kind sent");
    FUZZ_CHECK(isStationCall(frame.from), "a frame sent from a call not the station's");
    FUZZ_CHECK(frame.kind == 'D' ? frame.length <= kPaclen && frame.length > 0 : frame.length == 0,
               "a frame's data beyond PACLEN");
    at += agw::kAgwHeader + frame.length;
    FUZZ_CHECK(at <= length, "a frame's data cut short in the output");
  }
  bridge.sent(length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  agw::BridgeSettings settings;
  settings.calls[0] = kCalls[0];
  settings.calls[1] = kCalls[1];
  settings.callCount = 2;
  settings.paclen = kPaclen;
  settings.endWaitMs = 2000;
  MemorySessions sessions;
  agw::Bridge bridge(settings, sessions);
  bridge.portConnected();
  drain(bridge);
  const size_t pieces[] = {1, 7, 36, 100, 3, 4096};
  const unsigned char reply[kPaclen] = "Commands: DIPOL, KREIS, RUN; B ends.\r\n";
  int64_t now = 0;
  size_t at = 0;
  for (int round = 0; at < size || round < 8; ++round) {
    size_t piece = pieces[round % 6];
    if (piece > size - at) piece = size - at;
    if (bridge.portUp() && piece > 0 && !bridge.portBytes(data + at, piece, now)) {
      bridge.portLost("a frame it cannot trust");
      FUZZ_CHECK(!bridge.portUp(), "the port still up after it was lost");
      bridge.portConnected();
    }
    at += piece;
    // Every session writes a frame where the window lets it, and ends
    // after three.
    for (int slot = 0; slot < agw::kMaxLinks; ++slot) {
      if (!sessions.running[slot] || !bridge.wantsOutput(slot)) continue;
      if (sessions.written[slot]++ < 3) {
        bridge.sessionOutput(slot, reply, sizeof reply);
      } else {
        sessions.running[slot] = false;
        bridge.sessionEnded(slot, now);
      }
    }
    int64_t wait = bridge.tend(now);
    FUZZ_CHECK(wait >= 0 && wait <= 1000, "a wait beyond a second");
    now += 150;
    drain(bridge);
  }
  bridge.portLost("the end of the input");
  for (int slot = 0; slot < agw::kMaxLinks; ++slot) {
    FUZZ_CHECK(!sessions.running[slot], "a session left running after the port was lost");
  }
  return 0;
}
