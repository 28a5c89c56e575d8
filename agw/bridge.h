// The bridge between direwolf's AGW port and the sessions, without the
// system: it registers the station's calls, gives each connection to one
// of them a session, cuts a session's bytes into data frames of at most
// PACLEN bytes, keeps at most a window of frames outstanding per
// connection (asked with Y), and disconnects an ended session once its
// last frame is out. Whatever reaches the AGW port is untrusted: every
// frame is checked before anything acts on it. The system part
// (system_bridge.cpp) moves the bytes; the fuzz target drives this one
// with whatever it likes.
#ifndef AGW_BRIDGE_H
#define AGW_BRIDGE_H

#include <stddef.h>
#include <stdint.h>

#include "agw/frame.h"

namespace agw {

const int kMaxCalls = 4;   // the station's call and what AGW_CALLS adds
const int kMaxLinks = 16;  // sessions at once
const int kWindow = 8;     // data frames outstanding per connection
const size_t kMaxPaclen = 2048;
const int64_t kAskEveryMs = 100;  // how often Y is asked while frames are out

struct BridgeSettings {
  const char* calls[kMaxCalls] = {};  // calls[0] is the station's call
  int callCount = 0;
  size_t paclen = 256;
  // How long an ended session's last frames may take before the
  // disconnect goes anyway.
  int64_t endWaitMs = 60 * 1000;
};

// What the bridge does to the sessions and the log. Slots are 0 to
// kMaxLinks - 1.
class Sessions {
 public:
  // Starts a session for caller in slot; false if none could start.
  virtual bool start(int slot, const char* caller) = 0;
  // Gives the session what the caller sent; false if it could not take
  // all of it.
  virtual bool deliver(int slot, const unsigned char* data, size_t length) = 0;
  // The link is gone: the session and whatever it runs end now.
  virtual void end(int slot) = 0;
  virtual void log(bool notice, const char* line) = 0;

 protected:
  ~Sessions() = default;
};

class Bridge {
 public:
  Bridge(const BridgeSettings& settings, Sessions& sessions);

  // The AGW port was reached: the registrations go out first.
  void portConnected();
  // The AGW port is gone: every session ends, and nothing more is sent.
  void portLost(const char* why);
  bool portUp() const { return up_; }
  // Bytes that came from the port. False when the stream can no longer be
  // trusted (a length beyond the bound): the caller drops the port.
  bool portBytes(const unsigned char* data, size_t length, int64_t now);
  // The port closed: false if it did so within a frame.
  bool portClosedCleanly() const { return inLength_ == 0; }

  // What is to go to the port, and how much of it went.
  const unsigned char* outgoing(size_t& length) const;
  void sent(size_t length);

  // Whether slot holds a session whose output may be read now: the
  // window has room, and so has the outgoing buffer for one more frame.
  bool wantsOutput(int slot) const;
  bool used(int slot) const { return links_[slot].used; }
  size_t paclen() const { return settings_.paclen; }
  // The session in slot wrote data (at most paclen bytes: one frame).
  void sessionOutput(int slot, const unsigned char* data, size_t length);
  // The session in slot ended (its end of the link closed).
  void sessionEnded(int slot, int64_t now);
  // Asks how many frames are out and disconnects ended sessions whose
  // frames are, or whose wait is over. Gives the milliseconds until it
  // needs to be called again (at most 1000).
  int64_t tend(int64_t now);

 private:
  struct Link {
    bool used = false;
    bool running = false;  // the session has not ended yet
    unsigned char port = 0;
    char remote[kAgwCall + 1] = "";
    int call = 0;         // which of the station's calls was connected
    int outstanding = 0;  // frames direwolf holds: its last answer and those sent since
    bool asked = false;   // a Y is on its way
    int sentSinceAsk = 0;
    int64_t nextAsk = 0;
    int64_t endBy = 0;  // once the session ended
  };

  void queue(char kind, unsigned char port, const char* from, const char* to, const void* data,
             size_t length);
  void frame(const AgwFrame& header, const unsigned char* data, int64_t now);
  void connected(const AgwFrame& header, int call);
  void received(const AgwFrame& header);
  void answered(const AgwFrame& header, const unsigned char* data, int64_t now);
  void disconnect(int slot);
  void release(int slot);
  int find(unsigned char port, const char* remote) const;
  int stationCall(const char* call) const;

  const BridgeSettings& settings_;
  Sessions& sessions_;
  bool up_ = false;
  Link links_[kMaxLinks];
  unsigned char in_[kAgwHeader + kAgwMaxData];
  size_t inLength_ = 0;
  // Room for every link's window of full frames and the disconnects, so
  // that a link with room never waits for another's.
  unsigned char out_[4 * (kAgwHeader + kMaxPaclen) + kMaxLinks * 2 * kAgwHeader];
  size_t outLength_ = 0;
};

}  // namespace agw

#endif
