// The AGW form: vantor-node as a client of direwolf's AGW port, serving
// each connection to the station's call as one session.
#ifndef NODE_AGW_BRIDGE_H
#define NODE_AGW_BRIDGE_H

#include "node/start.h"

namespace node {

// Runs until it is killed; gives an exit code only when the settings
// forbid a start (an address it may not use).
int runAgwBridge(const Context& context);

}  // namespace node

#endif
