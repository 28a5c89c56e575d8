// vantor-host: a stand-in for the packet-radio host on a development
// machine. It takes one remote command line such as "//Dipol 3.75 2.4",
// starts the program of that name from its own folder with the user's words
// and the host's three trailer words, and passes its exit code on.
//
// It is an ordinary hosted tool: the programs' frame is not linked in.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/spawn_and_wait.h"
#include "project_programs.h"
#include "vantor_version.h"

namespace {

// Exit codes of the stand-in's own refusals. A started program's exit code
// is passed on as it is, so these can also come from a program.
const int kWrongCall = 2;
const int kCannotStart = 126;
const int kUnknownProgram = 127;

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

struct Trailer {
  std::string privilege = "7";
  std::string hostCall = "DB0VTR";
  std::string caller = "DL1ABC";
};

struct Call {
  Trailer trailer;
  std::string line;
  bool help = false;
  bool version = false;
};

void complain(const std::string& message) {
  std::fprintf(stderr, "vantor-host: %s\n", message.c_str());
}

// Bytes of code 32 or less separate words, as the programs' frame splits
// its command tail.
std::vector<std::string> splitWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (unsigned char byte : line) {
    if (byte <= 32) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(static_cast<char>(byte));
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// A trailer word must stay one word for the program, or the count of the
// user's words would be wrong.
bool isOneWord(const std::string& text) {
  if (text.empty()) return false;
  for (unsigned char byte : text) {
    if (byte <= 32) return false;
  }
  return true;
}

// Reads the options in front of the command line; everything from the first
// other argument on (or after "--") is the line, joined by blanks.
bool readCall(int argc, char** argv, Call& call) {
  int i = 1;
  for (; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--") {
      ++i;
      break;
    }
    if (argument.compare(0, 2, "--") != 0) break;
    if (argument == "--help") {
      call.help = true;
      return true;
    }
    if (argument == "--version") {
      call.version = true;
      return true;
    }
    std::string name = argument;
    std::string value;
    bool hasValue = false;
    std::string::size_type equals = argument.find('=');
    if (equals != std::string::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
      hasValue = true;
    }
    std::string* target = nullptr;
    if (name == "--privilege") target = &call.trailer.privilege;
    if (name == "--host-call") target = &call.trailer.hostCall;
    if (name == "--caller") target = &call.trailer.caller;
    if (target == nullptr) {
      complain("unknown option " + name + " (see --help)");
      return false;
    }
    if (!hasValue) {
      if (i + 1 >= argc) {
        complain("option " + name + " needs a word");
        return false;
      }
      value = argv[++i];
    }
    if (!isOneWord(value)) {
      complain("option " + name + " needs exactly one word without blanks, not \"" +
               value + "\"");
      return false;
    }
    *target = value;
  }
  for (; i < argc; ++i) {
    if (!call.line.empty()) call.line += ' ';
    call.line += argv[i];
  }
  return true;
}

// The folder that holds the running vantor-host, with its final slash.
bool ownFolder(std::string& folder, struct stat& self) {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return false;
  path[length] = 0;
  if (stat(path, &self) != 0) return false;
  std::string full(path, static_cast<std::string::size_type>(length));
  std::string::size_type slash = full.rfind('/');
  if (slash == std::string::npos) return false;
  folder = full.substr(0, slash + 1);
  return true;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The programs of this project (kProjectPrograms, generated by the build
// from the program records); nothing else beside vantor-host is offered, so
// that an installed stand-in in a shared bin folder cannot be made to start
// other commands.

// The programs on offer: those of the project that lie beside vantor-host
// as executable files.
std::vector<std::string> offeredPrograms(const std::string& folder, const struct stat& self) {
  std::vector<std::string> names;
  for (const char* name : kProjectPrograms) {
    std::string path = folder + name;
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    if (access(path.c_str(), X_OK) != 0 || sameFile(status, self)) continue;
    names.push_back(name);
  }
  return names;
}

std::string lowerCase(std::string text) {
  for (char& byte : text) {
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
  }
  return text;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text.empty() ? "none" : text;
}

// The program the name asks for, in any case; the three names on offer
// differ in more than case, so at most one fits. Empty when none does.
std::string findProgram(const std::string& wanted, const std::vector<std::string>& offered,
                        std::string& problem) {
  for (const std::string& name : offered) {
    if (lowerCase(name) == lowerCase(wanted)) return name;
  }
  problem = "no program \"" + wanted + "\" here; programs: " + joined(offered);
  return std::string();
}

// Starts the program and waits for it; its exit code, or 128 plus the
// signal that ended it, is the host's.
int runProgram(const std::string& path, const std::vector<std::string>& words) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  ProgramEnd end = spawnAndWait(path.c_str(), argv.data());
  if (end.error != 0) {
    complain("cannot start " + path + ": " + std::strerror(end.error));
    return kCannotStart;
  }
  if (end.signal != 0) return 128 + end.signal;
  return end.exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  Call call;
  if (!readCall(argc, argv, call)) return kWrongCall;
  if (call.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (call.version) {
    std::puts(VANTOR_VERSION_LINE("vantor-host"));
    return 0;
  }
  std::vector<std::string> words = splitWords(call.line);
  if (words.empty()) {
    complain("no command line given (see --help)");
    return kWrongCall;
  }
  if (words[0].compare(0, 2, "//") != 0) {
    complain("a remote command begins with //, as in \"//Dipol 3.75 2.4\"; not \"" +
             words[0] + "\"");
    return kWrongCall;
  }
  std::string wanted = words[0].substr(2);
  if (wanted.empty()) {
    complain("no program name after //");
    return kWrongCall;
  }

  std::string folder;
  struct stat self;
  if (!ownFolder(folder, self)) {
    complain("cannot find the folder of vantor-host");
    return kCannotStart;
  }
  std::string problem;
  std::string program = findProgram(wanted, offeredPrograms(folder, self), problem);
  if (program.empty()) {
    complain(problem);
    return kUnknownProgram;
  }

  std::vector<std::string> tail(words.begin() + 1, words.end());
  tail.push_back(call.trailer.privilege);
  tail.push_back(call.trailer.hostCall);
  tail.push_back(call.trailer.caller);
  return runProgram(folder + program, tail);
}
