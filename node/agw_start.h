// The AGW form of vantor-node: checks the AGW settings and hands over to
// the bridge, vantor-agw beside it, with them.
#ifndef NODE_AGW_START_H
#define NODE_AGW_START_H

#include "node/start.h"

namespace node {

// Replaces vantor-node by the bridge; returns only with an exit code when
// the settings forbid it or the bridge cannot start.
int startAgwBridge(const Context& context, char** options, int count);

}  // namespace node

#endif
