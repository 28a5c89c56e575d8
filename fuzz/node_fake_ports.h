// The ports of vantor-node in memory, for its fuzz targets and its unit
// tests: the caller's
// bytes come in pieces of a chosen size, every byte the adapter writes is
// kept, a start is recorded instead of run, and the properties that hold
// for every input are checked as the adapter meets the ports: its own
// bytes and its log lines are printable ASCII (caller text shown safely),
// a start's argument list is words and three trailer words, nothing
// reads, writes or starts while a program runs or after the end.
#ifndef FUZZ_NODE_FAKE_PORTS_H
#define FUZZ_NODE_FAKE_PORTS_H

#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "node/ports.h"
#include "node/settings.h"
#include "node/words.h"

namespace fuzz {

// The model of how a line falls into words, for the targets' own checks:
// at every byte of code 32 or less, as the programs split theirs.
inline void appendWordsOf(const std::string& line, std::vector<std::string>& words) {
  std::string current;
  for (unsigned char byte : line + " ") {
    if (byte > 32) {
      current += static_cast<char>(byte);
    } else if (!current.empty()) {
      words.push_back(current);
      current.clear();
    }
  }
}

struct RecordedStart {
  std::string program;             // the name after the folder
  std::vector<std::string> words;  // the user's words
  std::string caller;
  node::Handover handover;
  std::string line;                // the argument list after the path, one blank apart
};

class FakePorts : public node::Ports {
 public:
  const char* const kFolder = "/fuzz/bin/";

  // The caller's bytes, handed over `piece` bytes a read (at least 1).
  std::string input;
  size_t piece = 64;
  // The environment: name=value pairs.
  std::vector<std::pair<std::string, std::string>> environmentPairs;
  // A run of this program is reported as stopped at its deadline.
  std::string stopsAtDeadline;
  const node::Settings* settings = nullptr;
  // The settings file, whatever path is asked for; missing when unset.
  bool settingsPresent = false;
  std::string settingsFile;

  std::string output;
  std::vector<std::string> logLines;
  std::vector<RecordedStart> starts;
  int finishes = 0;

  node::Sent writeLine(const char* text, size_t length) override {
    checkAdapterBytes(text, length, "a line");
    checkOpen("writeLine");
    output.append(text, length);
    output += "\r\n";
    return node::Sent::kDone;
  }

  node::Sent writeText(const char* text, size_t length) override {
    for (size_t i = 0; i < length; ++i) {
      // Only the usage text has line ends of its own.
      if (text[i] == '\r' || text[i] == '\n') continue;
      checkAdapterBytes(text + i, 1, "a text");
    }
    checkOpen("writeText");
    output.append(text, length);
    return node::Sent::kDone;
  }

  node::Reception read(unsigned char* buffer, size_t capacity, int64_t deadline) override {
    checkOpen("read");
    FUZZ_CHECK(deadline > clock_, "a read with a deadline already passed");
    node::Reception reception;
    if (next_ >= input.size()) {
      reception.state = node::Received::kEnded;
      return reception;
    }
    size_t count = input.size() - next_;
    if (count > piece) count = piece;
    if (count > capacity) count = capacity;
    std::memcpy(buffer, input.data() + next_, count);
    next_ += count;
    reception.state = node::Received::kBytes;
    reception.count = count;
    return reception;
  }

  // A clock that moves a millisecond a question: no limit of the defaults
  // is reached by an input of a fuzzer's size.
  int64_t now() override { return ++clock_; }

  node::Found locate(const char* name, char* path, size_t capacity) override {
    std::string full = std::string(kFolder) + name;
    FUZZ_CHECK(full.size() < capacity, "a path buffer too small");
    std::memcpy(path, full.c_str(), full.size() + 1);
    return node::Found::kYes;
  }

  node::RunEnd run(const node::RunOrder& order) override {
    checkOpen("run");
    FUZZ_CHECK(!running_, "a program started while one runs");
    running_ = true;
    std::vector<std::string> argv;
    for (char* const* value = order.argv; *value != nullptr; ++value) argv.emplace_back(*value);
    FUZZ_CHECK(argv.size() >= 4, "a start without the trailer");
    FUZZ_CHECK(argv.size() <= 130 + 4, "a start of more than 130 words");
    FUZZ_CHECK(argv[0] == order.path && argv[0].compare(0, std::strlen(kFolder), kFolder) == 0,
               "argv[0] is not the program's path: " + fuzz::quoted(argv[0]));
    for (size_t i = 1; i < argv.size(); ++i) {
      const std::string& word = argv[i];
      FUZZ_CHECK(!word.empty(), "an empty argument");
      for (unsigned char byte : word) {
        FUZZ_CHECK(byte > 32, "an argument holding a blank or control byte: " + fuzz::quoted(word));
      }
    }
    for (size_t i = argv.size() - 3; i < argv.size(); ++i) {
      FUZZ_CHECK(node::isTrailerWord(argv[i].c_str()), "a trailer word that is not one: " + fuzz::quoted(argv[i]));
    }
    if (settings != nullptr) {
      FUZZ_CHECK(argv[argv.size() - 3] == settings->privilege, "trailer word 1 is not the privilege");
      FUZZ_CHECK(argv[argv.size() - 2] == settings->hostCall, "trailer word 2 is not the host call");
    }
    if (order.handover == node::Handover::kWait) {
      FUZZ_CHECK(order.deadline > clock_, "a program started with its deadline passed");
    }
    RecordedStart start;
    start.program = argv[0].substr(std::strlen(kFolder));
    start.words.assign(argv.begin() + 1, argv.end() - 3);
    start.caller = argv.back();
    start.handover = order.handover;
    for (size_t i = 1; i < argv.size(); ++i) start.line += (i > 1 ? " " : "") + argv[i];
    starts.push_back(start);
    node::RunEnd end;
    end.stopped = start.program == stopsAtDeadline;
    if (end.stopped) end.signal = 9;
    running_ = false;
    return end;
  }

  void log(bool, const char* line) override {
    checkAdapterBytes(line, std::strlen(line), "a log line");
    logLines.emplace_back(line);
  }

  const char* environment(const char* name) override {
    for (const auto& pair : environmentPairs) {
      if (pair.first == name) return pair.second.c_str();
    }
    return nullptr;
  }

  node::FileRead readFile(const char*, char* buffer, size_t capacity) override {
    node::FileRead read;
    if (!settingsPresent) {
      read.state = node::FileState::kMissing;
    } else if (settingsFile.size() >= capacity) {
      read.state = node::FileState::kTooLarge;
    } else {
      std::memcpy(buffer, settingsFile.data(), settingsFile.size());
      read.state = node::FileState::kRead;
      read.count = settingsFile.size();
    }
    return read;
  }

  void finish(node::Ending) override {
    checkOpen("finish");
    ++finishes;
  }

 private:
  static void checkAdapterBytes(const char* text, size_t length, const char* what) {
    for (size_t i = 0; i < length; ++i) {
      unsigned char byte = static_cast<unsigned char>(text[i]);
      FUZZ_CHECK(byte >= 32 && byte <= 126,
                 std::string(what) + " of the adapter's holds a byte outside 32 to 126: " +
                     fuzz::quoted(reinterpret_cast<const unsigned char*>(text), length));
    }
  }

  void checkOpen(const char* what) {
    FUZZ_CHECK(finishes == 0, std::string(what) + " after the session's end");
  }

  size_t next_ = 0;
  int64_t clock_ = 1000;
  bool running_ = false;
};

// The programs on offer, as the build's program records name them.
inline const node::Programs& fuzzPrograms() {
  static const char* const names[] = {"Dipol", "Kreis", "RUN"};
  static const node::Programs programs = {names, 3};
  return programs;
}

}  // namespace fuzz

#endif
