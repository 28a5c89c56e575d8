// The exit codes that both hosted tools end with when they refuse a call
// themselves. A started program's exit code is passed on as it is, so
// these can also come from a program.
#ifndef HOSTED_EXIT_CODES_H
#define HOSTED_EXIT_CODES_H

namespace hosted {

const int kWrongCall = 2;         // an unknown option, a bad word, no command line
const int kCannotStart = 126;     // the start failed, or the tool's own folder is not found
const int kUnknownProgram = 127;  // no program of that name beside the tool

}  // namespace hosted

#endif
