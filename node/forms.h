// The two forms that take their call from the argument list: the call
// form of URONode and ax25d, and the FBB PG program. The session form is
// in session.h; adapter.h chooses among the three.
#ifndef NODE_FORMS_H
#define NODE_FORMS_H

#include "node/start.h"

namespace node {

// vantor-node [options] call PROGRAM CALLER [WORD...]: argv[first] is
// "call". Gives the exit code: the program's, or the adapter's refusal.
int callForm(const Context& context, int argc, char** argv, int first);

// Started as program `index` from FBB's PG folder: argv is call sign,
// level, flags, record number, then the user's words. Always 0.
int fbbForm(const Context& context, int index, int argc, char** argv);

}  // namespace node

#endif
