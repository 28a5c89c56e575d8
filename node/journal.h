// vantor-node's lines for the system log: one per program start and one
// per refused or limited session, as key=value fields that a sysop can
// search. Caller text in them is shown safely; the user's words only with
// --log-words.
#ifndef NODE_JOURNAL_H
#define NODE_JOURNAL_H

#include <stdint.h>

#include "node/ports.h"
#include "node/settings.h"

namespace node {

enum class Form { kCall, kSession, kFbb, kAgw };

const char* formName(Form form);

// One line to the log, unless logging is off.
void logf(Ports& ports, const Settings& settings, bool notice, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// One line at warning, unless logging is off: what the sysop must mend.
void logWarning(Ports& ports, const Settings& settings, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The line of one start: the form, the caller, the program, the number of
// the user's words, then how it ended (`end`, after `milliseconds`), or
// "exec" for a program that replaced the adapter (end nullptr); the words
// themselves last, with --log-words.
void logStart(Ports& ports, const Settings& settings, Form form, const char* caller,
              const char* program, char* const* words, int wordCount, const RunEnd* end,
              int64_t milliseconds);

}  // namespace node

#endif
