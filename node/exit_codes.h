// Exit codes of vantor-node's own ends: those of a session, and the
// refusals it shares with vantor-host. The call form passes a started
// program's exit code on as it is; the FBB form always ends with 0, since
// FBB disconnects the user on 2 and reads every other code but 0 as an
// order too.
#ifndef NODE_EXIT_CODES_H
#define NODE_EXIT_CODES_H

#include "hosted/exit_codes.h"

namespace node {

const int kSessionEnded = 0;  // the caller ended the session, or the link ended
const int kSessionCut = 1;    // a limit, a refused call-sign line, a lost link
using hosted::kCannotStart;
using hosted::kUnknownProgram;
using hosted::kWrongCall;

}  // namespace node

#endif
