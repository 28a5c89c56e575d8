// The log lines of vantor-node.
#include "node/journal.h"

#include <stdarg.h>
#include <string.h>

#include "node/format_text.h"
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
    case Form::kAgw:
      return "agw";
  }
  // Reached only by a value outside the enumerators, so a caller gets a printable name and not a
  // null pointer.
  return "?";
}

namespace {

// The one body of the formatted log calls below.
__attribute__((format(printf, 4, 0))) void logAt(Ports& ports, const Settings& settings, LogLevel level,
                                                 const char* format, va_list arguments) {
  // Tested before any formatting, so with logging off the arguments are never read.
  if (!settings.log) return;
  char line[640];
  formatTextList(line, sizeof line, format, arguments);
  ports.log(level, line);
}

}  // namespace

void logf(Ports& ports, const Settings& settings, bool notice, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  logAt(ports, settings, notice ? LogLevel::kNotice : LogLevel::kInfo, format, arguments);
  va_end(arguments);
}

void logWarning(Ports& ports, const Settings& settings, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  logAt(ports, settings, LogLevel::kWarning, format, arguments);
  va_end(arguments);
}

// Appends to a log line piece by piece, cut at its end: which pieces a
// start's line has depends on how the start ended.
class LineBuilder {
 public:
  // Stops at 639 bytes to keep room for the NUL; once the line is full, later pieces add nothing,
  // so the order of the calls decides what a cut loses.
  LineBuilder& text(const char* piece) {
    while (*piece != 0 && length_ < sizeof line_ - 1) line_[length_++] = *piece++;
    line_[length_] = 0;
    return *this;
  }
  LineBuilder& number(long long value) {
    // The longest long long takes 20 bytes with its sign, so 24 hold it and the NUL.
    char digits[24];
    formatText(digits, sizeof digits, "%lld", value);
    return text(digits);
  }
  const char* line() const { return line_; }

 private:
  char line_[640] = "";
  size_t length_ = 0;
};

void logStart(Ports& ports, const Settings& settings, Form form, const char* caller,
              const char* program, char* const* words, int wordCount, const RunEnd* end,
              int64_t milliseconds) {
  if (!settings.log) return;
  char safeCaller[kMaxWord + 1];
  showSafely(safeCaller, caller, strlen(caller), kMaxWord, true);
  LineBuilder line;
  line.text(formName(form)).text(": caller=").text(safeCaller).text(" program=").text(program);
  line.text(" words=").number(wordCount);
  // The order of the tests matters: a start error hides signal and exit code, and a signal hides
  // the exit code. A run that exits with 3 after 1500 ms gives " exit=3 ms=1500".
  if (end == nullptr) {
    line.text(" exec");
  } else if (end->error != 0) {
    line.text(" failed=\"").text(strerror(end->error)).text("\"");
  } else if (end->signal != 0) {
    line.text(" signal=").number(end->signal).text(" ms=").number(milliseconds);
    if (end->stopped) line.text(" stopped");
    if (end->stalled) line.text(" stalled");
  } else {
    line.text(" exit=").number(end->exitCode).text(" ms=").number(milliseconds);
  }
  if (settings.logWords) {
    // The words as the program got them, one blank between them, cut to a
    // command line's length.
    char joined[kMaxLine + 1];
    size_t length = 0;
    // Length is tested before the blank and before each byte, so joined never holds more than 255.
    // After a first word of 254 bytes the blank is byte 255 and the second word adds nothing.
    for (int i = 0; i < wordCount && length < kMaxLine; ++i) {
      if (i > 0) joined[length++] = ' ';
      for (const char* byte = words[i]; *byte != 0 && length < kMaxLine; ++byte) {
        joined[length++] = *byte;
      }
    }
    char shown[kMaxLine + 1];
    // Takes the length because joined has no NUL at its end.
    showSafely(shown, joined, length, kMaxLine, true);
    line.text(" args=\"").text(shown).text("\"");
  }
  // Not through logf, which would read a '%' in a user's word as a conversion.
  ports.log(LogLevel::kInfo, line.line());
}

}  // namespace node
