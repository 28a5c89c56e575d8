// The session form, for LinBPQ through inetd or a systemd socket unit: the
// caller's call sign as the first line, then one command per line, each
// answered on the same link, every wait bounded by a limit.
#ifndef NODE_SESSION_H
#define NODE_SESSION_H

#include "node/start.h"

namespace node {

// Holds one session on the context's ports and gives the exit code.
int runSession(const Context& context);

}  // namespace node

#endif
