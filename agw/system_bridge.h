// The bridge on a real system: the AGW port over TCP, each session a
// process of `vantor-node ... session` on a socket pair, one poll loop
// for all of them.
#ifndef AGW_SYSTEM_BRIDGE_H
#define AGW_SYSTEM_BRIDGE_H

#include "agw/address.h"
#include "agw/bridge.h"

namespace agw {

struct SystemOptions {
  Address address;
  const char* shownAddress = "";
  bool log = true;
  // The session's command: vantor-node and the options it was given,
  // to which the caller's call and the mode word are added.
  char* const* node = nullptr;
  int nodeCount = 0;
};

// Runs until it is killed.
int runSystemBridge(const BridgeSettings& settings, const SystemOptions& options);

}  // namespace agw

#endif
