// Exit codes of vantor-node's own ends. The call form passes a started
// program's exit code on as it is; the FBB form always ends with 0, since
// FBB disconnects the user on 2 and reads every other code but 0 as an
// order too.
#ifndef NODE_EXIT_CODES_H
#define NODE_EXIT_CODES_H

namespace node {

const int kSessionEnded = 0;  // the caller ended the session, or the link ended
const int kSessionCut = 1;    // a limit, a refused call-sign line, a lost link
const int kWrongCall = 2;
const int kCannotStart = 126;
const int kUnknownProgram = 127;

}  // namespace node

#endif
