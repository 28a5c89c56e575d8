// The log lines of vantor-node.
#include "node/journal.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "node/line_reader.h"
#include "node/words.h"

namespace node {

const char* formName(Form form) {
  switch (form) {
    case Form::kCall:
      return "call";
    case Form::kSession:
      return "session";
    case Form::kFbb:
      return "fbb";
  }
  return "?";
}

void logf(Ports& ports, const Settings& settings, bool notice, const char* format, ...) {
  if (!settings.log) return;
  char line[640];
  va_list arguments;
  va_start(arguments, format);
  int length = vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  if (length < 0) return;
  ports.log(notice, line);
}

void logStart(Ports& ports, const Settings& settings, Form form, const char* caller,
              const char* program, char* const* words, int wordCount, const RunEnd* end,
              int64_t milliseconds) {
  if (!settings.log) return;
  char outcome[96];
  if (end == nullptr) {
    snprintf(outcome, sizeof outcome, "exec");
  } else if (end->error != 0) {
    snprintf(outcome, sizeof outcome, "failed=\"%s\"", strerror(end->error));
  } else if (end->signal != 0) {
    snprintf(outcome, sizeof outcome, "signal=%d ms=%lld%s", end->signal,
             static_cast<long long>(milliseconds), end->stopped ? " stopped" : "");
  } else {
    snprintf(outcome, sizeof outcome, "exit=%d ms=%lld", end->exitCode,
             static_cast<long long>(milliseconds));
  }
  // The words as the program got them, one blank between them, cut to a
  // command line's length.
  char joined[kMaxLine + 1] = "";
  char shown[kMaxLine + 1] = "";
  if (settings.logWords) {
    size_t length = 0;
    for (int i = 0; i < wordCount && length < kMaxLine; ++i) {
      if (i > 0) joined[length++] = ' ';
      for (const char* byte = words[i]; *byte != 0 && length < kMaxLine; ++byte) {
        joined[length++] = *byte;
      }
    }
    showSafely(shown, joined, length, kMaxLine, true);
  }
  char safeCaller[kMaxWord + 1];
  showSafely(safeCaller, caller, strlen(caller), kMaxWord, true);
  logf(ports, settings, false, "%s: caller=%s program=%s words=%d %s%s%s%s", formName(form),
       safeCaller, program, wordCount, outcome, settings.logWords ? " args=\"" : "", shown,
       settings.logWords ? "\"" : "");
}

}  // namespace node
