// Fuzz target of vantor-node's settings file reader: the input is the
// file. A model written apart from the reader cuts the lines and says which
// line is the first bad one (too long, a NUL byte, no '=', an unknown or
// repeated key, a value the settings table refuses); the reader must
// refuse exactly then, name that line, and leave the settings untouched,
// or accept and give the settings that applying each line in turn gives.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/node_fake_ports.h"
#include "node/settings.h"
#include "node/settings_file.h"

namespace {

std::string trimmed(const std::string& text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t");
  return text.substr(start, end - start + 1);
}

// The first bad line's number, or 0; expected gets every good line applied.
int firstBadLine(const std::string& file, node::Settings& expected, std::string* keep) {
  bool seen[node::kSettingCount] = {};
  size_t at = 0;
  int keeps = 0;
  for (int number = 1; at < file.size(); ++number) {
    size_t end = file.find('\n', at);
    std::string line = file.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? file.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > node::kSettingsLineBytes) return number;
    if (line.find('\0') != std::string::npos) return number;
    std::string text = trimmed(line);
    if (text.empty() || text[0] == '#') continue;
    size_t equals = text.find('=');
    if (equals == std::string::npos) return number;
    std::string key = trimmed(text.substr(0, equals));
    // Kept apart, since the settings point into the value.
    std::string& value = keep[keeps++] = trimmed(text.substr(equals + 1));
    int index = node::fileKeyIndex(key.c_str());
    if (index < 0 || seen[index]) return number;
    seen[index] = true;
    if (node::applyFileSetting(expected, key.c_str(), value.c_str()) != node::SettingError::kNone) {
      return number;
    }
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > node::kSettingsFileBytes) return 0;
  std::string file(reinterpret_cast<const char*>(data), size);
  fuzz::FakePorts ports;
  ports.settingsPresent = true;
  ports.settingsFile = file;
  node::Settings settings;
  node::SettingsText text;
  char reason[400] = "";
  bool accepted = node::readSettingsFile(ports, "/fuzz/vantor.conf", text, settings, reason, sizeof reason);

  node::Settings expected;
  static std::string keep[node::kSettingsFileBytes / 2 + 1];
  int bad = firstBadLine(file, expected, keep);
  if (bad != 0) {
    FUZZ_CHECK(!accepted, "a file with a bad line " + std::to_string(bad) + " was accepted");
    FUZZ_CHECK(node::sameValues(settings, node::Settings()), "a refused file changed the settings");
    std::string named = "/fuzz/vantor.conf, line " + std::to_string(bad) + ": ";
    FUZZ_CHECK(std::strncmp(reason, named.c_str(), named.size()) == 0,
               std::string("the refusal does not name line ") + std::to_string(bad) + ": " + reason);
    for (const char* byte = reason; *byte != 0; ++byte) {
      FUZZ_CHECK(*byte >= 32 && *byte <= 126, std::string("the refusal is not printable: ") + reason);
    }
  } else {
    FUZZ_CHECK(accepted, std::string("a good file was refused: ") + reason);
    FUZZ_CHECK(node::sameValues(settings, expected), "the settings are not those of the file's lines");
    for (const char* word : {settings.privilege, settings.hostCall, settings.caller}) {
      FUZZ_CHECK(node::isTrailerWord(word), "a trailer word that is not one");
    }
  }
  return 0;
}
