// vantor-host: a stand-in for the packet-radio host on a development
// machine. It takes one remote command line such as "//Dipol 3.75 2.4",
// starts the program of that name from its own folder with the user's words
// and the host's three trailer words, and passes its exit code on.
//
// A hosted tool of the C library only, with fixed-size buffers and no heap,
// linked as the programs and vantor-node are: the programs' frame is not
// linked in. Whatever does not fit a buffer is refused, never cut, so that
// a long line cannot turn into a different call.
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "frame/word_rule.h"
#include "hosted/cut_words.h"
#include "hosted/exit_codes.h"
#include "hosted/program_beside.h"
#include "hosted/same_letters.h"
#include "hosted/spawn_and_wait.h"
#include "project_programs.h"
#include "vantor_version.h"

namespace {

using hosted::kCannotStart;
using hosted::kUnknownProgram;
using hosted::kWrongCall;

// A remote command line as the host takes it from the link, and a trailer
// word (a call sign, the privilege), in bytes.
const size_t kMaxLine = 255;
const size_t kMaxWord = 32;
// 255 bytes hold at most 128 words.
const int kMaxWords = 128;
// The folder of vantor-host and a program's name in it.
const size_t kMaxPath = 4096;

const int kProgramCount = static_cast<int>(sizeof kProjectPrograms / sizeof kProjectPrograms[0]);

const char kUsage[] =
    "usage: vantor-host [options] \"//NAME [WORD...]\"\n"
    "\n"
    "Runs one remote command line as the host does: starts the program NAME\n"
    "(any case) from the folder of vantor-host with the words of the line,\n"
    "followed by the three trailer words, relays its output unchanged and\n"
    "returns its exit code. The line may also be given as several arguments.\n"
    "\n"
    "options:\n"
    "  --privilege WORD   trailer word 1 (default 7)\n"
    "  --host-call WORD   trailer word 2, the host's call sign (default DB0VTR)\n"
    "  --caller WORD      trailer word 3, the caller's call sign (default DL1ABC)\n"
    "  --help             this text\n"
    "  --version          the release of the Vantor tools\n"
    "\n"
    "exit codes: the program's own; 2 for a wrong call of vantor-host,\n"
    "127 for a name that is no program here, 126 if the start failed.\n";

// A message line being put together; what goes beyond its buffer is cut,
// which only a message about an overlong argument can reach.
class Message {
 public:
  Message& add(const char* text) { return add(text, strlen(text)); }
  Message& add(const char* bytes, size_t count) {
    if (count > sizeof text_ - length_) count = sizeof text_ - length_;
    memcpy(text_ + length_, bytes, count);
    length_ += count;
    return *this;
  }
  const char* text() const { return text_; }
  size_t length() const { return length_; }

 private:
  char text_[1024];
  size_t length_ = 0;
};

void writeAll(int descriptor, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t done = write(descriptor, bytes, length);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    bytes += done;
    length -= static_cast<size_t>(done);
  }
}

void writeText(int descriptor, const char* text) { writeAll(descriptor, text, strlen(text)); }

// "vantor-host: MESSAGE" on standard error, as one write.
void complain(Message& message) {
  Message line;
  line.add("vantor-host: ").add(message.text(), message.length()).add("\n");
  writeAll(2, line.text(), line.length());
}

void complain(const char* text) {
  Message message;
  complain(message.add(text));
}

// A trailer word must stay one word for the program, or the count of the
// user's words would be wrong.
bool isOneWord(const char* text) {
  if (*text == 0) return false;
  for (; *text != 0; ++text) {
    if (isWordSeparator(static_cast<unsigned char>(*text))) return false;
  }
  return true;
}

struct Trailer {
  const char* privilege = "7";
  const char* hostCall = "DB0VTR";
  const char* caller = "DL1ABC";
};

struct Call {
  Trailer trailer;
  char line[kMaxLine + 1] = {};  // the remote command line, NUL-terminated
  size_t lineLength = 0;
  bool help = false;
  bool version = false;
};

bool startsWith(const char* text, const char* start) { return strncmp(text, start, strlen(start)) == 0; }

// Takes the value of one trailer option; argument is the option as given,
// its name the first nameLength bytes.
bool takeWord(const char* argument, size_t nameLength, const char* value, const char*& target) {
  if (!isOneWord(value)) {
    Message message;
    complain(message.add("option ").add(argument, nameLength)
                 .add(" needs exactly one word without blanks, not \"").add(value).add("\""));
    return false;
  }
  if (strlen(value) > kMaxWord) {
    Message message;
    complain(message.add("option ").add(argument, nameLength).add(" takes a word of at most 32 bytes"));
    return false;
  }
  target = value;
  return true;
}

// Appends the arguments from the first one on, joined by blanks, as the
// command line; refused when they do not fit.
bool joinLine(int first, int argc, char** argv, Call& call) {
  for (int i = first; i < argc; ++i) {
    size_t length = strlen(argv[i]);
    size_t blank = call.lineLength > 0 ? 1 : 0;
    if (length > kMaxLine || call.lineLength + blank + length > kMaxLine) {
      complain("the command line is longer than 255 bytes");
      return false;
    }
    if (blank) call.line[call.lineLength++] = ' ';
    memcpy(call.line + call.lineLength, argv[i], length);
    call.lineLength += length;
  }
  call.line[call.lineLength] = 0;
  return true;
}

// Reads the options in front of the command line; everything from the first
// other argument on (or after "--") is the line, joined by blanks.
bool readCall(int argc, char** argv, Call& call) {
  int i = 1;
  for (; i < argc; ++i) {
    const char* argument = argv[i];
    if (strcmp(argument, "--") == 0) {
      ++i;
      break;
    }
    if (!startsWith(argument, "--")) break;
    if (strcmp(argument, "--help") == 0) {
      call.help = true;
      return true;
    }
    if (strcmp(argument, "--version") == 0) {
      call.version = true;
      return true;
    }
    const char* equals = strchr(argument, '=');
    size_t nameLength = equals != nullptr ? static_cast<size_t>(equals - argument) : strlen(argument);
    const char** target = nullptr;
    auto named = [argument, nameLength](const char* name) {
      return strlen(name) == nameLength && strncmp(argument, name, nameLength) == 0;
    };
    if (named("--privilege")) target = &call.trailer.privilege;
    if (named("--host-call")) target = &call.trailer.hostCall;
    if (named("--caller")) target = &call.trailer.caller;
    if (target == nullptr) {
      Message message;
      complain(message.add("unknown option ").add(argument, nameLength).add(" (see --help)"));
      return false;
    }
    const char* value = equals != nullptr ? equals + 1 : nullptr;
    if (value == nullptr) {
      if (i + 1 >= argc) {
        Message message;
        complain(message.add("option ").add(argument, nameLength).add(" needs a word"));
        return false;
      }
      value = argv[++i];
    }
    if (!takeWord(argument, nameLength, value, *target)) return false;
  }
  return joinLine(i, argc, argv, call);
}

// The words of the line, cut in place; a line of kMaxLine bytes holds no
// more than kMaxWords.
int splitWords(char* line, char* words[kMaxWords]) {
  int count = 0;
  char* cursor = line;
  while (count < kMaxWords && (words[count] = hosted::cutWord(cursor)) != nullptr) ++count;
  return count;
}

const int kNoSuchProgram = -1;
const int kNoFolder = -2;

// The program the name asks for, in any case, with its path in path, or
// kNoSuchProgram or kNoFolder after saying why there is none. Only the
// programs of this project (kProjectPrograms, generated by the build from
// the program records) that lie beside vantor-host as executable files are
// on offer, so that an installed stand-in in a shared bin folder cannot be
// made to start other commands; their names differ in more than case, so
// at most one fits.
int findProgram(const char* wanted, char (&path)[kMaxPath]) {
  bool offered[kProgramCount];
  for (int i = 0; i < kProgramCount; ++i) {
    hosted::Beside found = hosted::programBeside(kProjectPrograms[i], path, sizeof path);
    if (found == hosted::Beside::kNoFolder) {
      complain("cannot find the folder of vantor-host");
      return kNoFolder;
    }
    offered[i] = found == hosted::Beside::kYes;
  }
  for (int i = 0; i < kProgramCount; ++i) {
    if (offered[i] && hosted::sameLetters(kProjectPrograms[i], wanted)) {
      hosted::programBeside(kProjectPrograms[i], path, sizeof path);
      return i;
    }
  }
  Message message;
  message.add("no program \"").add(wanted).add("\" here; programs: ");
  bool none = true;
  for (int i = 0; i < kProgramCount; ++i) {
    if (!offered[i]) continue;
    if (!none) message.add(", ");
    message.add(kProjectPrograms[i]);
    none = false;
  }
  if (none) message.add("none");
  complain(message);
  return kNoSuchProgram;
}

// Starts the program and waits for it; its exit code, or 128 plus the
// signal that ended it, is the host's.
int runProgram(const char* path, char* const argv[]) {
  hosted::ProgramEnd end = hosted::spawnAndWait(path, argv);
  if (end.error != 0) {
    Message message;
    complain(message.add("cannot start ").add(path).add(": ").add(strerror(end.error)));
    return kCannotStart;
  }
  if (end.signal != 0) return 128 + end.signal;
  return end.exitCode;
}

// The trailer words as the program's arguments, which posix_spawn takes
// as char* const.
char* argumentOf(const char* word) { return const_cast<char*>(word); }

}  // namespace

int main(int argc, char** argv) {
  static Call call;
  if (!readCall(argc, argv, call)) return kWrongCall;
  if (call.help) {
    writeText(1, kUsage);
    return 0;
  }
  if (call.version) {
    writeText(1, VANTOR_VERSION_LINE("vantor-host") "\n");
    return 0;
  }
  char* words[kMaxWords];
  int count = splitWords(call.line, words);
  if (count == 0) {
    complain("no command line given (see --help)");
    return kWrongCall;
  }
  if (!startsWith(words[0], "//")) {
    Message message;
    complain(message.add("a remote command begins with //, as in \"//Dipol 3.75 2.4\"; not \"")
                 .add(words[0]).add("\""));
    return kWrongCall;
  }
  const char* wanted = words[0] + 2;
  if (*wanted == 0) {
    complain("no program name after //");
    return kWrongCall;
  }

  static char path[kMaxPath];
  int program = findProgram(wanted, path);
  if (program == kNoFolder) return kCannotStart;
  if (program == kNoSuchProgram) return kUnknownProgram;

  // The path, the user's words, the three trailer words, the end.
  char* arguments[kMaxWords + 4];
  int used = 0;
  arguments[used++] = path;
  for (int i = 1; i < count; ++i) arguments[used++] = words[i];
  arguments[used++] = argumentOf(call.trailer.privilege);
  arguments[used++] = argumentOf(call.trailer.hostCall);
  arguments[used++] = argumentOf(call.trailer.caller);
  arguments[used] = nullptr;
  return runProgram(path, arguments);
}
