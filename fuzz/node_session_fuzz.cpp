// Fuzz target of vantor-node's session: its line reader and its answers,
// against ports in memory (node_fake_ports.h). The first byte chooses the
// settings (a session without call-sign line, the cap of program starts,
// RUN reported as stopped at its run limit), the second the size of the
// pieces the bytes arrive in; the rest is what the caller sends. A model
// of the session rules, written here on its own, says which programs must
// start with which words; the session must start exactly those: in
// particular no line over 255 bytes starts anything, and nothing starts
// after the session's end.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/node_fake_ports.h"
#include "node/session.h"
#include "node/words.h"

namespace {

std::string upper(const std::string& text) {
  std::string out = text;
  for (char& byte : out) {
    if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 32);
  }
  return out;
}

bool startsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The lines of the input: ended by CR, LF or CR LF; a last line without
// its end is never taken.
std::vector<std::string> linesOf(const std::string& input) {
  std::vector<std::string> lines;
  std::string current;
  bool afterCr = false;
  for (char byte : input) {
    bool skip = afterCr && byte == '\n';
    afterCr = byte == '\r';
    if (skip) continue;
    if (byte == '\r' || byte == '\n') {
      lines.push_back(current);
      current.clear();
    } else {
      current += byte;
    }
  }
  return lines;
}

std::vector<std::string> wordsOf(const std::string& line) {
  std::vector<std::string> words;
  fuzz::appendWordsOf(line, words);
  return words;
}

bool callSign(const std::string& text) {
  if (text.empty() || text.size() > 32) return false;
  for (char byte : text) {
    bool letter = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
    if (!letter && !(byte >= '0' && byte <= '9') && byte != '-' && byte != '/') return false;
  }
  return true;
}

// The starts the session rules ask for.
std::vector<fuzz::RecordedStart> expectedStarts(const std::string& input, const node::Settings& settings,
                                                const std::string& stopped) {
  std::vector<fuzz::RecordedStart> starts;
  std::vector<std::string> lines = linesOf(input);
  size_t next = 0;
  std::string caller = settings.caller;
  if (!settings.noCall) {
    if (lines.empty()) return starts;
    std::string first = lines[next++];
    if (startsWith(first, "*** Disconnected")) return starts;
    if (first.size() > 255 || first.find('\0') != std::string::npos) return starts;
    size_t begin = first.find_first_not_of(" \t");
    size_t end = first.find_last_not_of(" \t");
    std::string trimmed = begin == std::string::npos ? "" : first.substr(begin, end - begin + 1);
    if (!callSign(trimmed)) return starts;
    caller = trimmed;
  }
  const char* const names[] = {"Dipol", "Kreis", "RUN"};
  for (; next < lines.size(); ++next) {
    const std::string& line = lines[next];
    if (startsWith(line, "*** Disconnected")) break;
    if (line.size() > 255 || line.find('\0') != std::string::npos) continue;
    std::vector<std::string> words = wordsOf(line);
    if (words.empty()) continue;
    std::string name = startsWith(words[0], "//") ? words[0].substr(2) : words[0];
    std::string command = upper(name);
    if (command == "B" || command == "BYE" || command == "Q") break;
    if (command == "?" || command == "H" || command == "HELP") continue;
    const char* program = nullptr;
    for (const char* candidate : names) {
      if (command == upper(candidate)) program = candidate;
    }
    if (program == nullptr) continue;
    fuzz::RecordedStart start;
    start.program = program;
    start.words.assign(words.begin() + 1, words.end());
    start.caller = caller;
    start.handover = node::Handover::kWait;
    starts.push_back(start);
    if (start.program == stopped) break;
    if (static_cast<long>(starts.size()) >= settings.maxStarts) break;
  }
  return starts;
}

std::string describe(const std::vector<fuzz::RecordedStart>& starts) {
  std::string text;
  for (const fuzz::RecordedStart& start : starts) {
    text += "\n  " + start.program + " by " + start.caller + ":";
    for (const std::string& word : start.words) text += " " + fuzz::quoted(word);
  }
  return text.empty() ? " none" : text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  node::Settings settings;
  settings.noCall = (data[0] & 1) != 0;
  settings.maxStarts = 1 + ((data[0] >> 1) & 7);
  fuzz::FakePorts ports;
  ports.settings = &settings;
  ports.stopsAtDeadline = (data[0] & 0x10) != 0 ? "RUN" : "";
  ports.piece = 1 + data[1] % 97;
  ports.input.assign(reinterpret_cast<const char*>(data + 2), size - 2);

  node::Context context{ports, settings, fuzz::fuzzPrograms(), node::Form::kSession};
  int code = node::runSession(context);
  FUZZ_CHECK(code == 0 || code == 1, "a session ended with exit code " + std::to_string(code));
  FUZZ_CHECK(ports.finishes == 1, "a session did not end through finish exactly once");

  std::vector<fuzz::RecordedStart> expected = expectedStarts(ports.input, settings, ports.stopsAtDeadline);
  bool same = expected.size() == ports.starts.size();
  for (size_t i = 0; same && i < expected.size(); ++i) {
    same = expected[i].program == ports.starts[i].program &&
           expected[i].words == ports.starts[i].words && expected[i].caller == ports.starts[i].caller &&
           ports.starts[i].handover == node::Handover::kWait;
  }
  FUZZ_CHECK(same, "input " + fuzz::quoted(ports.input) + "\nstarted:" + describe(ports.starts) +
                       "\nexpected:" + describe(expected));
  return 0;
}
