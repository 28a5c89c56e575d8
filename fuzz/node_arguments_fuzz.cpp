// Fuzz target of vantor-node's three ways in by their arguments: the
// options and the mode choice, the call form, the FBB form (and the
// session's arguments, whose link here ends at once), against ports in
// memory (node_fake_ports.h). The input is the argument list, its
// arguments separated by NUL bytes; its first byte chooses the name the
// adapter is started under (vantor-node, or a program's name as in FBB's
// PG folder) and which of the two environment variables are set, to the
// next two arguments. A start must match what the arguments say, read
// here on their own: the program named, the user's words split at blanks,
// the caller; at most one program starts, and the FBB form ends with 0.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/node_fake_ports.h"
#include "node/adapter.h"
#include "node/settings.h"
#include "node/words.h"

namespace {

std::vector<std::string> splitAtBlanks(const std::vector<std::string>& texts) {
  std::vector<std::string> words;
  for (const std::string& text : texts) fuzz::appendWordsOf(text, words);
  return words;
}

bool sameLetters(std::string a, std::string b) {
  for (std::string* text : {&a, &b}) {
    for (char& byte : *text) {
      if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 32);
    }
  }
  return a == b;
}

std::string baseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where the mode word stands once the options are read: every argument
// from 1 on that begins with "--" is an option, which takes the next one
// as its value unless it is a switch or carries "=VALUE" (--settings
// takes one too); -1 for --help
// and --version, which start nothing.
int modeWordAt(const std::vector<std::string>& arguments) {
  size_t i = 1;
  while (i < arguments.size() && arguments[i].compare(0, 2, "--") == 0) {
    const std::string& option = arguments[i];
    if (option == "--help" || option == "--version") return -1;
    std::string name = option.substr(2, option.find('=') == std::string::npos
                                            ? std::string::npos
                                            : option.find('=') - 2);
    bool hasValue = option.find('=') != std::string::npos;
    // --settings FILE names the file rather than a setting of the table.
    bool takesValue = name == "settings" ||
                      (!node::isSwitch(name.c_str()) && node::describeValue(name.c_str())[0] != 0);
    if (!hasValue && takesValue) ++i;
    ++i;
  }
  return static_cast<int>(i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<std::string> arguments;
  const char* const names[] = {"/usr/bin/vantor-node", "pg/dipol", "KREIS", "/fbb/pg/Run", "dipolx"};
  arguments.push_back(names[data[0] % 5]);
  std::string current;
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      arguments.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (size > 1) arguments.push_back(current);
  if (arguments.size() > 40) arguments.resize(40);

  fuzz::FakePorts ports;
  node::Settings settings;
  ports.settings = &settings;
  // A settings file with a station's call, or nothing would start.
  ports.settingsPresent = true;
  ports.settingsFile = "# fuzz\nHOST_CALL=DB0FZZ\n";
  // The environment takes the last arguments' texts, so that both good and
  // bad words arrive there.
  if ((data[0] & 0x10) != 0 && arguments.size() > 1) {
    ports.environmentPairs.emplace_back("VANTOR_PRIVILEGE", arguments.back());
  }
  if ((data[0] & 0x20) != 0 && arguments.size() > 2) {
    ports.environmentPairs.emplace_back("VANTOR_HOST_CALL", arguments[arguments.size() - 2]);
  }

  // The adapter cuts the words in its arguments in place: it gets copies.
  std::vector<std::vector<char>> storage;
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    storage.emplace_back(argument.begin(), argument.end());
    storage.back().push_back(0);
  }
  for (std::vector<char>& text : storage) argv.push_back(text.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(arguments.size());
  int code = node::runAdapter(argc, argv.data(), fuzz::fuzzPrograms(), "vantor-node (Vantor tools) 0",
                              "/fuzz/vantor.conf", settings, ports);

  FUZZ_CHECK(ports.starts.size() <= 1, "more than one program started");
  std::string called = baseName(arguments[0]);
  int fbbProgram = -1;
  for (int i = 0; i < 3; ++i) {
    if (sameLetters(called, fuzz::fuzzPrograms().names[i])) fbbProgram = i;
  }
  bool modeWord = argc > 1 && (arguments[1] == "call" || arguments[1] == "session");
  if (fbbProgram >= 0 && !modeWord) {
    FUZZ_CHECK(code == 0, "the FBB form ended with " + std::to_string(code));
    if (!ports.starts.empty()) {
      const fuzz::RecordedStart& start = ports.starts[0];
      FUZZ_CHECK(argc >= 5, "the FBB form started with fewer than four FBB arguments");
      FUZZ_CHECK(start.program == fuzz::fuzzPrograms().names[fbbProgram], "the FBB form started " + start.program);
      FUZZ_CHECK(start.caller == arguments[1], "the FBB caller is not its first argument");
      std::vector<std::string> tail(arguments.begin() + 5, arguments.end());
      FUZZ_CHECK(start.words == splitAtBlanks(tail), "the FBB form's words are not the user's");
      FUZZ_CHECK(start.handover == node::Handover::kWait, "the FBB form replaced itself");
    }
    return 0;
  }
  if (ports.starts.empty()) return 0;
  const fuzz::RecordedStart& start = ports.starts[0];
  int first = modeWordAt(arguments);
  FUZZ_CHECK(first > 0 && first + 2 < argc && arguments[first] == "call",
             "a start without the call form's arguments");
  FUZZ_CHECK(sameLetters(start.program, arguments[first + 1]), "the call form started another program");
  FUZZ_CHECK(start.caller == arguments[first + 2], "the call form's caller is not CALLER");
  std::vector<std::string> tail(arguments.begin() + first + 3, arguments.end());
  FUZZ_CHECK(start.words == splitAtBlanks(tail), "the call form's words are not the user's");
  FUZZ_CHECK(start.handover == node::Handover::kReplace, "the call form waited");
  return 0;
}
