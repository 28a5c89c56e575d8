// vantor-node: lets the node software that sysops run start Dipol, Kreis
// and RUN as a remote command. It supplies the three trailer words the
// programs expect behind the user's words and speaks each node's way of
// handing over a call:
//
//   call     URONode ExtCmd and ax25d: the caller's call sign and the
//            user's words as arguments, the connection as standard output;
//   session  LinBPQ applications through inetd or a systemd socket unit:
//            the call sign as the first line on standard input, then one
//            command per line, answered on the same socket;
//   FBB PG   started under a program's name from FBB's PG folder: call
//            sign, level, flags, record number, then the user's words.
//
// It starts only the three programs, from its own folder, with posix_spawn
// and never through a shell. It runs once per call, so it is kept to the C
// library and fixed-size buffers: no more start-up work than the program it
// starts.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

// Exit codes of the adapter's own ends. In the call mode a started
// program's exit code is passed on as it is; the FBB mode always ends with
// 0, since FBB disconnects the user on 2 and reads every other code but 0
// as an order too.
const int kSessionEnded = 0;    // the caller ended the session, or input ended
const int kSessionCut = 1;      // idle time-out, refused call-sign line, lost link
const int kWrongCall = 2;
const int kCannotStart = 126;
const int kUnknownProgram = 127;

const size_t kMaxLine = 255;      // a command line, without its line end
const size_t kMaxWord = 32;       // a trailer word, the call sign among them
const int kMaxWords = 130;        // 255 bytes hold at most 128 words
const long kDefaultIdle = 300;    // seconds without a line before a session ends
const long kMaxIdle = 86400;

const char kHelpLine[] = "Commands: DIPOL, KREIS, RUN (as in DIPOL 3.75 2.4); ? help; B ends.";

const char kUsage[] =
    "usage: vantor-node [options] call PROGRAM CALLER [WORD...]\r\n"
    "       vantor-node [options] session\r\n"
    "       dipol|kreis|run CALLER LEVEL FLAGS RECORD [WORD...]   (FBB PG program)\r\n"
    "\r\n"
    "Starts Dipol, Kreis or RUN from the folder of vantor-node with the user's\r\n"
    "words and the three trailer words: privilege, host call sign, caller.\r\n"
    "\r\n"
    "options:\r\n"
    "  --privilege WORD      trailer word 1 (default 7, or $VANTOR_PRIVILEGE)\r\n"
    "  --host-call WORD      trailer word 2 (default DB0VTR, or $VANTOR_HOST_CALL)\r\n"
    "  --nocall              session: no call-sign line comes first\r\n"
    "  --caller WORD         session with --nocall: trailer word 3 (default NOCALL)\r\n"
    "  --idle-timeout SECS   session: end after SECS without a line (default 300)\r\n"
    "  --help                this text\r\n";

// The programs on offer and the names a caller types for them.
const char* const kPrograms[] = {"Dipol", "Kreis", "RUN"};
const int kProgramCount = 3;

struct Settings {
  const char* privilege = "7";
  const char* hostCall = "DB0VTR";
  const char* caller = "NOCALL";
  bool noCall = false;
  long idleSeconds = kDefaultIdle;
  const char* sessionOption = nullptr;  // the first option only a session takes
};

// ---- output: every line the adapter writes ends in CR LF, as the
// programs' lines do, since standard output is the caller's link.

bool writeAll(const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t done = write(1, bytes, length);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += done;
    length -= static_cast<size_t>(done);
  }
  return true;
}

bool say(const char* text) { return writeAll(text, strlen(text)) && writeAll("\r\n", 2); }

// One line from pieces; texts from the caller are cut to keep it short.
bool sayf(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool sayf(const char* format, ...) {
  char line[512];
  va_list arguments;
  va_start(arguments, format);
  int length = vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  if (length < 0) return false;
  return say(line);
}

// ---- words

bool isBlank(unsigned char byte) { return byte <= 32; }

// A trailer word must reach the program as exactly one word of printable
// ASCII, or the count of the user's words would be wrong.
bool isTrailerWord(const char* text) {
  size_t length = strlen(text);
  if (length == 0 || length > kMaxWord) return false;
  for (size_t i = 0; i < length; ++i) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte <= 32 || byte >= 127) return false;
  }
  return true;
}

bool sameLetters(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 32) : *a;
    char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 32) : *b;
    if (x != y) return false;
    if (x == 0) return true;
  }
}

// The program a typed name means, in any case, or -1.
int programIndex(const char* name) {
  for (int i = 0; i < kProgramCount; ++i) {
    if (sameLetters(name, kPrograms[i])) return i;
  }
  return -1;
}

// The argument list of one start: the program path, the user's words split
// at every byte of code 32 or less as the programs split their command line
// (so empty arguments, unset parameters of the node, vanish), and the
// trailer. The words point into the texts they were cut from, in place.
struct Arguments {
  char* values[kMaxWords + 8];
  int count = 0;
  bool full = false;
  void add(char* value) {
    if (count < kMaxWords + 4) {
      values[count++] = value;
    } else {
      full = true;
    }
  }
};

void addWords(Arguments& arguments, char* text) {
  char* cursor = text;
  for (;;) {
    while (*cursor != 0 && isBlank(static_cast<unsigned char>(*cursor))) *cursor++ = 0;
    if (*cursor == 0) return;
    arguments.add(cursor);
    while (*cursor != 0 && !isBlank(static_cast<unsigned char>(*cursor))) ++cursor;
  }
}

// ---- the programs' folder

char ownFolder[4096];
struct stat ownFile;
bool ownFolderKnown = false;

bool findOwnFolder() {
  if (ownFolderKnown) return true;
  ssize_t length = readlink("/proc/self/exe", ownFolder, sizeof ownFolder - 1);
  if (length <= 0) return false;
  ownFolder[length] = 0;
  if (stat(ownFolder, &ownFile) != 0) return false;
  char* slash = strrchr(ownFolder, '/');
  if (slash == nullptr) return false;
  slash[1] = 0;
  ownFolderKnown = true;
  return true;
}

// The path of program `index` beside vantor-node, if it is an executable
// regular file there (also through a link) and not vantor-node itself.
bool programPath(int index, char* path, size_t capacity) {
  int length = snprintf(path, capacity, "%s%s", ownFolder, kPrograms[index]);
  if (length < 0 || static_cast<size_t>(length) >= capacity) return false;
  struct stat status;
  if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  if (status.st_dev == ownFile.st_dev && status.st_ino == ownFile.st_ino) return false;
  return access(path, X_OK) == 0;
}

// ---- starting a program

struct Outcome {
  bool started = false;
  int error = 0;        // of posix_spawn, when not started
  int exitCode = 0;     // when it ended by itself
  int signal = 0;       // when a signal ended it
};

// Starts the program with the argument list and waits for it. Its standard
// output and error are the adapter's, the caller's link, so its bytes pass
// unchanged; its standard input is /dev/null, so that in a session it
// cannot eat the lines the caller typed ahead.
Outcome runProgram(const char* path, Arguments& arguments) {
  Outcome outcome;
  arguments.values[arguments.count] = nullptr;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

  // As system(3) does, the waiting adapter ignores the interrupt and quit
  // signals; the program gets them, and the broken-pipe signal that the
  // session ignores, with their default handling.
  struct sigaction ignore, oldInterrupt, oldQuit;
  memset(&ignore, 0, sizeof ignore);
  sigemptyset(&ignore.sa_mask);
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &oldInterrupt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  pid_t child;
  int error = posix_spawn(&child, path, &actions, &attributes, arguments.values, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (error == 0) {
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  sigaction(SIGINT, &oldInterrupt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);

  if (error != 0) {
    outcome.error = error;
    return outcome;
  }
  outcome.started = true;
  if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

// Builds the argument list for program `index` from the user's words and
// the trailer and runs it. Reports its own refusals on the link and gives
// the exit code the call mode ends with.
int startProgram(int index, char* const* userWords, int userCount, const Settings& settings,
                 const char* caller) {
  char path[4096 + 8];
  if (!findOwnFolder()) {
    say("vantor-node: cannot find its own folder; nothing started.");
    return kCannotStart;
  }
  if (!programPath(index, path, sizeof path)) {
    sayf("vantor-node: %s is not installed beside vantor-node; nothing started.",
         kPrograms[index]);
    return kUnknownProgram;
  }
  Arguments arguments;
  arguments.add(path);
  for (int i = 0; i < userCount; ++i) addWords(arguments, userWords[i]);
  arguments.add(const_cast<char*>(settings.privilege));
  arguments.add(const_cast<char*>(settings.hostCall));
  arguments.add(const_cast<char*>(caller));
  if (arguments.full) {
    sayf("vantor-node: more than %d words; nothing started.", kMaxWords);
    return kWrongCall;
  }
  Outcome outcome = runProgram(path, arguments);
  if (!outcome.started) {
    sayf("vantor-node: cannot start %s: %s", kPrograms[index], strerror(outcome.error));
    return kCannotStart;
  }
  if (outcome.signal != 0) {
    sayf("vantor-node: %s ended by signal %d.", kPrograms[index], outcome.signal);
    return 128 + outcome.signal;
  }
  return outcome.exitCode;
}

// ---- the session (LinBPQ)

struct LineReader {
  unsigned char buffer[512];
  size_t filled = 0;
  size_t next = 0;
  bool afterCr = false;  // the LF of a CR LF is no second line end
  long idleSeconds = kDefaultIdle;
};

enum class LineState { kLine, kEnded, kIdle, kFailed };

struct Line {
  char text[kMaxLine + 1];
  size_t length = 0;
  bool tooLong = false;
  bool hasNul = false;
};

long secondsNow() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec);
}

// Reads one line ended by CR, LF or CR LF. Bytes beyond kMaxLine are
// dropped and mark the line as too long; the idle time runs from the call.
// Input that ends in the middle of a line ends the session without it.
LineState readLine(LineReader& reader, Line& line) {
  line.length = 0;
  line.tooLong = false;
  line.hasNul = false;
  long deadline = secondsNow() + reader.idleSeconds;
  for (;;) {
    while (reader.next < reader.filled) {
      unsigned char byte = reader.buffer[reader.next++];
      bool skip = reader.afterCr && byte == '\n';
      reader.afterCr = byte == '\r';
      if (skip) continue;
      if (byte == '\r' || byte == '\n') {
        line.text[line.length] = 0;
        return LineState::kLine;
      }
      if (byte == 0) line.hasNul = true;
      if (line.length < kMaxLine) {
        line.text[line.length++] = static_cast<char>(byte);
      } else {
        line.tooLong = true;
      }
    }
    long left = deadline - secondsNow();
    if (left <= 0) return LineState::kIdle;
    struct pollfd input = {0, POLLIN, 0};
    int ready = poll(&input, 1, static_cast<int>(left * 1000));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return LineState::kFailed;
    }
    if (ready == 0) return LineState::kIdle;
    ssize_t got = read(0, reader.buffer, sizeof reader.buffer);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      // A node that drops the link at once resets it: as good as an end.
      return errno == ECONNRESET ? LineState::kEnded : LineState::kFailed;
    }
    if (got == 0) return LineState::kEnded;
    reader.filled = static_cast<size_t>(got);
    reader.next = 0;
  }
}

// The call-sign line: one word of printable ASCII, blanks around it allowed.
bool takeCallSign(Line& line, char* callSign) {
  if (line.tooLong || line.hasNul) return false;
  size_t start = 0;
  size_t end = line.length;
  while (start < end && (line.text[start] == ' ' || line.text[start] == '\t')) ++start;
  while (end > start && (line.text[end - 1] == ' ' || line.text[end - 1] == '\t')) --end;
  if (end - start == 0 || end - start > kMaxWord) return false;
  memcpy(callSign, line.text + start, end - start);
  callSign[end - start] = 0;
  return isTrailerWord(callSign);
}

bool prompt(const Settings& settings) {
  char text[kMaxWord + 4];
  int length = snprintf(text, sizeof text, "%s> ", settings.hostCall);
  return writeAll(text, static_cast<size_t>(length));
}

int session(const Settings& settings) {
  // A vanished caller must end the session through a failed write, not
  // kill it in the middle of a line.
  signal(SIGPIPE, SIG_IGN);
  LineReader reader;
  reader.idleSeconds = settings.idleSeconds;
  Line line;
  char callSign[kMaxWord + 1];
  const char* caller = settings.caller;

  if (!settings.noCall) {
    LineState state = readLine(reader, line);
    if (state == LineState::kEnded) return kSessionEnded;
    if (state != LineState::kLine) return kSessionCut;
    if (!takeCallSign(line, callSign)) {
      say("The call-sign line is not one call sign (printable ASCII, at most 32 bytes); "
          "nothing started.");
      return kSessionCut;
    }
    caller = callSign;
  }

  if (!say(kHelpLine) || !prompt(settings)) return kSessionCut;
  for (;;) {
    LineState state = readLine(reader, line);
    if (state == LineState::kEnded) return kSessionEnded;
    if (state == LineState::kIdle) {
      sayf("Idle for %ld s; bye.", settings.idleSeconds);
      return kSessionCut;
    }
    if (state == LineState::kFailed) return kSessionCut;

    bool ok = true;
    if (line.tooLong) {
      ok = sayf("Line too long (more than %zu bytes); nothing started.", kMaxLine);
    } else if (line.hasNul) {
      ok = say("Line holds a NUL byte; nothing started.");
    } else {
      Arguments words;
      addWords(words, line.text);
      if (words.count > 0) {
        char* name = words.values[0];
        if (name[0] == '/' && name[1] == '/') name += 2;
        int index = programIndex(name);
        if (sameLetters(name, "B") || sameLetters(name, "BYE") || sameLetters(name, "Q")) {
          say("73, bye.");
          return kSessionEnded;
        } else if (sameLetters(name, "?") || sameLetters(name, "H") ||
                   sameLetters(name, "HELP")) {
          ok = say(kHelpLine);
        } else if (index < 0) {
          ok = sayf("Unknown command \"%.40s\"; nothing started.", words.values[0]) &&
               say(kHelpLine);
        } else {
          startProgram(index, words.values + 1, words.count - 1, settings, caller);
        }
      }
    }
    if (!ok || !prompt(settings)) return kSessionCut;
  }
}

// ---- the modes

const char* baseName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// Reads the options in front of the mode word; returns the index of the
// first other argument, or -1 after a refusal.
int readOptions(int argc, char** argv, Settings& settings, bool& help) {
  int i = 1;
  for (; i < argc; ++i) {
    const char* argument = argv[i];
    if (strncmp(argument, "--", 2) != 0) break;
    if (strcmp(argument, "--help") == 0) {
      help = true;
      return i;
    }
    if (strcmp(argument, "--nocall") == 0) {
      settings.noCall = true;
      if (settings.sessionOption == nullptr) settings.sessionOption = "--nocall";
      continue;
    }
    const char* name = argument;
    const char* value = nullptr;
    char nameBuffer[32];
    const char* equals = strchr(argument, '=');
    if (equals != nullptr) {
      size_t length = static_cast<size_t>(equals - argument);
      if (length >= sizeof nameBuffer) length = sizeof nameBuffer - 1;
      memcpy(nameBuffer, argument, length);
      nameBuffer[length] = 0;
      name = nameBuffer;
      value = equals + 1;
    }
    const char** target = nullptr;
    if (strcmp(name, "--privilege") == 0) target = &settings.privilege;
    if (strcmp(name, "--host-call") == 0) target = &settings.hostCall;
    if (strcmp(name, "--caller") == 0) target = &settings.caller;
    bool idle = strcmp(name, "--idle-timeout") == 0;
    if (target == nullptr && !idle) {
      sayf("vantor-node: unknown option %.40s (see --help)", name);
      return -1;
    }
    if ((idle || target == &settings.caller) && settings.sessionOption == nullptr) {
      settings.sessionOption = idle ? "--idle-timeout" : "--caller";
    }
    if (value == nullptr) {
      if (i + 1 >= argc) {
        sayf("vantor-node: option %s needs a value", name);
        return -1;
      }
      value = argv[++i];
    }
    if (idle) {
      char* end = nullptr;
      errno = 0;
      long seconds = strtol(value, &end, 10);
      if (errno != 0 || end == value || *end != 0 || seconds < 1 || seconds > kMaxIdle) {
        sayf("vantor-node: --idle-timeout needs whole seconds from 1 to %ld", kMaxIdle);
        return -1;
      }
      settings.idleSeconds = seconds;
      continue;
    }
    if (!isTrailerWord(value)) {
      sayf("vantor-node: option %s needs one word of printable ASCII, at most %zu bytes",
           name, kMaxWord);
      return -1;
    }
    *target = value;
  }
  return i;
}

// The settings from the environment, for FBB, which passes no options.
bool readEnvironment(Settings& settings) {
  const char* names[] = {"VANTOR_PRIVILEGE", "VANTOR_HOST_CALL"};
  const char** targets[] = {&settings.privilege, &settings.hostCall};
  for (int i = 0; i < 2; ++i) {
    const char* value = getenv(names[i]);
    if (value == nullptr) continue;
    if (!isTrailerWord(value)) {
      sayf("vantor-node: %s needs one word of printable ASCII, at most %zu bytes", names[i],
           kMaxWord);
      return false;
    }
    *targets[i] = value;
  }
  return true;
}

// FBB PG: argv is call sign, level, flags, record number, then the user's
// words. FBB reads the exit code as an order (2 disconnects the user, 1 and
// 5 call the program again, 3 and 4 send the line as a BBS command), so
// every outcome ends with 0: back to the BBS prompt, whatever the program or
// the adapter had to say.
int fbbProgram(int index, int argc, char** argv, const Settings& settings) {
  if (argc < 5) {
    sayf("vantor-node: as the FBB PG program %s it needs call sign, level, flags and "
         "record number; nothing started.",
         baseName(argv[0]));
    return 0;
  }
  if (!isTrailerWord(argv[1])) {
    say("vantor-node: the call sign is not one word of printable ASCII; nothing started.");
    return 0;
  }
  startProgram(index, argv + 5, argc - 5, settings, argv[1]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;

  // Started under a program's name (a link in FBB's PG folder): FBB mode.
  if (argc > 0) {
    int index = programIndex(baseName(argv[0]));
    bool modeWord = argc > 1 && (strcmp(argv[1], "call") == 0 || strcmp(argv[1], "session") == 0);
    if (index >= 0 && !modeWord) {
      if (!readEnvironment(settings)) return 0;
      return fbbProgram(index, argc, argv, settings);
    }
  }

  if (!readEnvironment(settings)) return kWrongCall;
  bool help = false;
  int first = readOptions(argc, argv, settings, help);
  if (first < 0) return kWrongCall;
  if (help) {
    writeAll(kUsage, sizeof kUsage - 1);
    return 0;
  }
  if (first >= argc) {
    say("vantor-node: no mode given: call or session (see --help)");
    return kWrongCall;
  }
  const char* mode = argv[first];
  if (strcmp(mode, "session") == 0) {
    if (first + 1 != argc) {
      say("vantor-node: session takes no further arguments (see --help)");
      return kWrongCall;
    }
    return session(settings);
  }
  if (strcmp(mode, "call") != 0) {
    sayf("vantor-node: unknown mode \"%.40s\": call or session (see --help)", mode);
    return kWrongCall;
  }
  // In the call mode the node names the caller; a session option there is
  // a slip in the node's configuration that should show.
  if (settings.sessionOption != nullptr) {
    sayf("vantor-node: %s is an option of the session mode only", settings.sessionOption);
    return kWrongCall;
  }
  if (first + 2 >= argc) {
    say("vantor-node: call needs PROGRAM and CALLER (see --help)");
    return kWrongCall;
  }
  int index = programIndex(argv[first + 1]);
  if (index < 0) {
    sayf("vantor-node: no program \"%.40s\"; programs: Dipol, Kreis, RUN", argv[first + 1]);
    return kUnknownProgram;
  }
  if (!isTrailerWord(argv[first + 2])) {
    say("vantor-node: the caller is not one word of printable ASCII; nothing started.");
    return kWrongCall;
  }
  return startProgram(index, argv + first + 3, argc - first - 3, settings, argv[first + 2]);
}
