// One session: the call-sign line, the help line and the prompt, then a
// line at a time. Every wait has its end: a whole line within the idle
// time, a program within the run limit, everything within the session
// limit and the cap of program starts, and each line out within the write
// time-out (the ports). Every end that says something to the caller lets
// the ports linger, so that the line gets through the node.
#include "node/session.h"

#include <string.h>

#include "node/exit_codes.h"
#include "node/format_text.h"
#include "node/line_reader.h"

namespace node {

namespace {

// What LinBPQ writes into the application's link when its user leaves.
const char kDisconnected[] = "*** Disconnected";

enum class LineState { kLine, kEnded, kTimedOut, kFailed };

int64_t earlier(int64_t a, int64_t b) { return a < b ? a : b; }

class Session {
 public:
  explicit Session(const Context& context)
      : context_(context), ports_(context.ports), settings_(context.settings) {}

  int run();

 private:
  LineState readLine(int64_t deadline);
  bool takeCallSign();
  void makeHelpLine();
  bool commandLine();
  bool startCommand(int index, Arguments& words);
  bool sent(Sent sent);
  bool sessionLimit();
  bool prompt();
  // Ends the session: the ports linger when a last line went out, and wait
  // for nothing once the link is lost.
  int end(int code, bool deliver) {
    ports_.finish(lost_ ? Ending::kLost : deliver ? Ending::kDeliver : Ending::kQuiet);
    return code;
  }
  int endWith(int code, const char* line) { return end(code, sent(sayLine(ports_, line))); }

  const Context& context_;
  Ports& ports_;
  const Settings& settings_;
  LineReader reader_;
  Line line_;
  char callSign_[kMaxWord + 1] = "";
  const char* caller_ = "-";
  char helpLine_[160] = "";
  int64_t sessionEnd_ = 0;
  long starts_ = 0;
  bool lost_ = false;      // a write failed: the link is gone or not read
  int exitCode_ = kSessionEnded;
  bool over_ = false;      // set by commandLine when the session ends
};

LineState Session::readLine(int64_t deadline) {
  clearLine(line_);
  for (;;) {
    if (reader_.next(line_)) return LineState::kLine;
    // The deadline is for the whole line: bytes that keep coming without a
    // line end do not hold the session open.
    if (ports_.now() >= deadline) return LineState::kTimedOut;
    Reception got = ports_.read(reader_.space(), reader_.spaceSize(), deadline);
    switch (got.state) {
      case Received::kBytes:
        reader_.received(got.count);
        break;
      case Received::kEnded:
        return LineState::kEnded;
      case Received::kTimedOut:
        return LineState::kTimedOut;
      case Received::kFailed:
        return LineState::kFailed;
    }
  }
}

// The call-sign line: one call sign, blanks around it allowed.
bool Session::takeCallSign() {
  if (line_.tooLong || line_.hasNul) return false;
  size_t start = 0;
  size_t finish = line_.length;
  while (start < finish && (line_.text[start] == ' ' || line_.text[start] == '\t')) ++start;
  while (finish > start && (line_.text[finish - 1] == ' ' || line_.text[finish - 1] == '\t')) --finish;
  if (!isCallSign(line_.text + start, finish - start)) return false;
  memcpy(callSign_, line_.text + start, finish - start);
  callSign_[finish - start] = 0;
  return true;
}

// The help line: the programs' names as a caller types them.
void Session::makeHelpLine() {
  size_t length = 0;
  auto append = [this, &length](const char* text, bool upper) {
    for (; *text != 0 && length + 1 < sizeof helpLine_; ++text) {
      char byte = *text;
      if (upper && byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 32);
      helpLine_[length++] = byte;
    }
  };
  append("Commands: ", false);
  for (int i = 0; i < context_.programs.count; ++i) {
    if (i > 0) append(", ", false);
    append(context_.programs.names[i], true);
  }
  append(" (as in DIPOL 3.75 2.4); ? help; B ends.", false);
  helpLine_[length] = 0;
}

// A line that did not go out ends the session; a time-out is logged, since
// it means a caller that does not read.
bool Session::sent(Sent sent) {
  if (sent == Sent::kDone) return true;
  if (!lost_ && sent == Sent::kTimedOut) {
    logf(ports_, settings_, true, "session: caller=%s limit=write-timeout seconds=%lld", caller_,
         static_cast<long long>(settings_.writeTimeoutMs / 1000));
  }
  lost_ = true;
  return false;
}

bool Session::sessionLimit() {
  long long seconds = static_cast<long long>(settings_.sessionLimitMs / 1000);
  logf(ports_, settings_, true, "session: caller=%s limit=session-limit seconds=%lld", caller_,
       seconds);
  char text[64];
  formatText(text, sizeof text, "Session limit of %lld s reached; bye.", seconds);
  return sent(sayLine(ports_, text));
}

bool Session::prompt() {
  char text[kMaxWord + 4];
  size_t length = strlen(settings_.hostCall);
  memcpy(text, settings_.hostCall, length);
  memcpy(text + length, "> ", 2);
  return sent(ports_.writeText(text, length + 2));
}

bool Session::startCommand(int index, Arguments& words) {
  const char* name = context_.programs.names[index];
  int64_t runEnd = ports_.now() + settings_.runLimitMs;
  int64_t deadline = earlier(runEnd, sessionEnd_);
  StartOutcome outcome = startProgram(context_, index, words.values + 1, words.count - 1, caller_,
                                      Handover::kWait, deadline);
  if (outcome.stalled) {
    // The caller does not read: the link is as good as lost, and the
    // session ends without another line that would wait in vain.
    over_ = true;
    exitCode_ = kSessionCut;
    logf(ports_, settings_, true, "session: caller=%s limit=write-timeout program=%s seconds=%lld",
         caller_, name, static_cast<long long>(settings_.writeTimeoutMs / 1000));
    lost_ = true;
    return false;
  }
  if (outcome.stopped) {
    over_ = true;
    exitCode_ = kSessionCut;
    if (deadline == sessionEnd_ && sessionEnd_ < runEnd) return sessionLimit();
    logf(ports_, settings_, true, "session: caller=%s limit=run-limit program=%s seconds=%lld",
         caller_, name, static_cast<long long>(settings_.runLimitMs / 1000));
    char text[128];
    formatText(text, sizeof text, "%s ran for more than %lld s and was stopped; bye.", name,
               static_cast<long long>(settings_.runLimitMs / 1000));
    return sent(sayLine(ports_, text));
  }
  if (outcome.ran && ++starts_ >= settings_.maxStarts) {
    over_ = true;
    exitCode_ = kSessionCut;
    logf(ports_, settings_, true, "session: caller=%s limit=max-starts starts=%ld", caller_, starts_);
    char text[96];
    formatText(text, sizeof text, "%ld programs started, the most for one session; bye.", starts_);
    return sent(sayLine(ports_, text));
  }
  return true;
}

// Answers one line; false when the link failed. Sets over_ when the line
// ended the session.
bool Session::commandLine() {
  if (strncmp(line_.text, kDisconnected, sizeof kDisconnected - 1) == 0) {
    over_ = true;
    return false;  // nothing to say, nobody to say it to
  }
  if (line_.tooLong) {
    char text[80];
    formatText(text, sizeof text, "Line too long (more than %zu bytes); nothing started.", kMaxLine);
    return sent(sayLine(ports_, text));
  }
  if (line_.hasNul) return sent(sayLine(ports_, "Line holds a NUL byte; nothing started."));
  Arguments words;
  addWords(words, line_.text);
  if (words.count == 0) return true;
  char* name = words.values[0];
  if (name[0] == '/' && name[1] == '/') name += 2;
  if (sameLetters(name, "B") || sameLetters(name, "BYE") || sameLetters(name, "Q")) {
    over_ = true;
    return sent(sayLine(ports_, "73, bye."));
  }
  if (sameLetters(name, "?") || sameLetters(name, "H") || sameLetters(name, "HELP")) {
    return sent(sayLine(ports_, helpLine_));
  }
  int index = programIndex(context_.programs, name);
  if (index < 0) {
    char shown[41];
    showSafely(shown, words.values[0], strlen(words.values[0]), 40, false);
    char text[96];
    formatText(text, sizeof text, "Unknown command \"%s\"; nothing started.", shown);
    return sent(sayLine(ports_, text)) && sent(sayLine(ports_, helpLine_));
  }
  return startCommand(index, words);
}

int Session::run() {
  sessionEnd_ = ports_.now() + settings_.sessionLimitMs;
  caller_ = settings_.caller;
  if (!settings_.noCall) {
    caller_ = "-";
    LineState state = readLine(earlier(ports_.now() + settings_.idleMs, sessionEnd_));
    if (state == LineState::kEnded) return end(kSessionEnded, false);
    if (state == LineState::kTimedOut) {
      logf(ports_, settings_, true, "session: caller=- limit=idle-timeout seconds=%lld",
           static_cast<long long>(settings_.idleMs / 1000));
      return end(kSessionCut, false);
    }
    if (state == LineState::kFailed) return end(kSessionCut, false);
    if (strncmp(line_.text, kDisconnected, sizeof kDisconnected - 1) == 0) {
      return end(kSessionEnded, false);
    }
    if (!takeCallSign()) {
      char shown[41];
      showSafely(shown, line_.text, line_.length, 40, true);
      logf(ports_, settings_, true, "session: refused call-sign line \"%s\"", shown);
      return endWith(kSessionCut,
                     "The call-sign line is not one call sign (letters, digits, - and /, at most "
                     "32 bytes); nothing started.");
    }
    caller_ = callSign_;
  }

  makeHelpLine();
  if (!sent(sayLine(ports_, helpLine_)) || !prompt()) return end(kSessionCut, false);
  for (;;) {
    int64_t idleEnd = ports_.now() + settings_.idleMs;
    LineState state = readLine(earlier(idleEnd, sessionEnd_));
    if (state == LineState::kEnded) return end(kSessionEnded, false);
    if (state == LineState::kFailed) return end(kSessionCut, false);
    // Lines that keep coming do not outlast the session limit either.
    bool sessionOver = ports_.now() >= sessionEnd_;
    if (sessionOver || (state == LineState::kTimedOut && sessionEnd_ <= idleEnd)) {
      bool ok = sessionLimit();
      return end(kSessionCut, ok);
    }
    if (state == LineState::kTimedOut) {
      logf(ports_, settings_, true, "session: caller=%s limit=idle-timeout seconds=%lld", caller_,
           static_cast<long long>(settings_.idleMs / 1000));
      char text[64];
      formatText(text, sizeof text, "Idle for %lld s; bye.",
                 static_cast<long long>(settings_.idleMs / 1000));
      return endWith(kSessionCut, text);
    }
    bool ok = commandLine();
    if (over_) return end(exitCode_, ok);
    if (!ok || !prompt()) return end(kSessionCut, false);
  }
}

}  // namespace

int runSession(const Context& context) {
  Session session(context);
  return session.run();
}

}  // namespace node
