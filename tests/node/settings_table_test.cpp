// vantor-node's settings table against the rest: every row fills a field
// of its own, equality sees every setting, and the shipped vantor.conf and
// the pages name each key once with the table's default and limits
// (vantor.conf(5) with its rule word for word).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/node_fake_ports.h"
#include "node/settings.h"
#include "node/settings_file.h"

namespace {

std::string valueAt(const node::Settings& settings, int index) {
  char value[64];
  node::formatFileValue(settings, index, value, sizeof value);
  return value;
}

std::string readSource(const char* path) {
  std::ifstream stream(std::string(VANTOR_SOURCE_ROOT) + "/" + path);
  EXPECT_TRUE(stream.good()) << path;
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

bool isKeyByte(char byte) { return (byte >= 'A' && byte <= 'Z') || byte == '_'; }

// The KEY of "KEY=value" or "#KEY=value" at the start of line, or "".
std::string keyOf(const std::string& line, bool* commented, std::string* value) {
  size_t start = line.compare(0, 1, "#") == 0 ? 1 : 0;
  size_t end = start;
  while (end < line.size() && isKeyByte(line[end])) ++end;
  if (end == start || end >= line.size() || line[end] != '=') return "";
  *commented = start == 1;
  *value = line.substr(end + 1);
  return line.substr(start, end - start);
}

// The lines of a text.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The word after `lead` in text, up to a blank, ';', '(' or ')'.
std::string wordAfter(const std::string& text, const std::string& lead) {
  size_t at = text.find(lead);
  if (at == std::string::npos) return "";
  at += lead.size();
  size_t end = text.find_first_of(" ;()", at);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The number range in a description ("1 to 86400" of "whole seconds from
// 1 to 86400"), or "".
std::string rangeOf(const std::string& text) {
  size_t to = text.find(" to ");
  if (to == std::string::npos) return "";
  size_t start = text.find_last_not_of("0123456789", to - 1) + 1;
  size_t end = text.find_first_not_of("0123456789", to + 4);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A value of the row's kind other than its default.
const char* otherValue(int index) {
  std::string value = valueAt(node::Settings(), index);
  if (value == "yes") return "no";
  if (value == "no") return "yes";
  if (value == "1.5") return "2.25";
  return value == "2" ? "3" : "2";
}

TEST(SettingsTable, EveryRowFillsAFieldOfItsOwn) {
  ASSERT_EQ(node::kSettingCount, 16);
  for (int i = 0; i < node::kSettingCount; ++i) {
    SCOPED_TRACE(node::settingFileKey(i));
    EXPECT_EQ(node::fileKeyIndex(node::settingFileKey(i)), i);
    node::Settings changed;
    ASSERT_EQ(node::applyFileSetting(changed, node::settingFileKey(i), otherValue(i)), node::SettingError::kNone);
    EXPECT_EQ(valueAt(changed, i), otherValue(i));
    EXPECT_FALSE(node::sameValues(changed, node::Settings())) << "equality does not see this setting";
    EXPECT_FALSE(node::sameValues(node::Settings(), changed));
    for (int j = 0; j < node::kSettingCount; ++j) {
      if (j != i) {
        EXPECT_EQ(valueAt(changed, j), valueAt(node::Settings(), j)) << node::settingFileKey(j);
      }
    }
    // The default as the file writes it reads back as the default.
    std::string back = valueAt(node::Settings(), i);
    ASSERT_EQ(node::applyFileSetting(changed, node::settingFileKey(i), back.c_str()), node::SettingError::kNone);
    EXPECT_TRUE(node::sameValues(changed, node::Settings()));
  }
}

TEST(SettingsTable, FileKeysAreTheOptionNames) {
  for (int i = 0; i < node::kSettingCount; ++i) {
    std::string key;
    for (const char* byte = node::settingName(i); *byte != 0; ++byte) {
      key += *byte == '-' ? '_' : static_cast<char>(*byte >= 'a' && *byte <= 'z' ? *byte - 32 : *byte);
    }
    // --no-log's key says what yes means.
    if (key == "NO_LOG") key = "LOG";
    // --agw's key says what its value is.
    if (key == "AGW") key = "AGW_ADDRESS";
    EXPECT_EQ(key, node::settingFileKey(i));
    EXPECT_EQ(node::isSessionSetting(node::settingName(i)), node::isSessionSettingAt(i));
  }
}

// The shipped file: every key once, at its default (HOST_CALL as the
// placeholder, the one line not commented out), and the whole file good.
TEST(SettingsTable, TheShippedFileHasEveryKeyAtItsDefault) {
  std::string file = readSource("examples/vantor.conf");
  std::map<std::string, int> seen;
  std::string uncommented;
  for (const std::string& line : linesOf(file)) {
    bool commented = false;
    std::string value;
    std::string key = keyOf(line, &commented, &value);
    uncommented += (commented ? line.substr(1) : line) + "\n";
    if (key.empty()) continue;
    int index = node::fileKeyIndex(key.c_str());
    ASSERT_GE(index, 0) << line;
    ++seen[key];
    EXPECT_EQ(value, valueAt(node::Settings(), index)) << line;
    EXPECT_EQ(!commented, key == "HOST_CALL") << line;
  }
  for (int i = 0; i < node::kSettingCount; ++i) {
    EXPECT_EQ(seen[node::settingFileKey(i)], 1) << node::settingFileKey(i);
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(node::kSettingCount));

  // Every line at its default read as it stands gives the defaults.
  fuzz::FakePorts ports;
  ports.settingsPresent = true;
  ports.settingsFile = uncommented;
  node::Settings settings;
  node::SettingsText text;
  char reason[400] = "";
  EXPECT_TRUE(node::readSettingsFile(ports, "vantor.conf", text, settings, reason, sizeof reason)) << reason;
  EXPECT_TRUE(node::sameValues(settings, node::Settings()));
}

// vantor-node(1)'s table in SETTINGS FILE: each key once with its option,
// its limits and its default; and its list of the session keys.
TEST(SettingsTable, ThePageListsEveryKeyWithItsDefault) {
  std::string page = readSource("man/vantor-node.1.in");
  size_t section = page.find(".SH SETTINGS FILE");
  ASSERT_NE(section, std::string::npos);
  size_t start = page.find("l l l.\n", section);
  size_t end = page.find(".TE", start);
  ASSERT_NE(start, std::string::npos);
  std::map<std::string, int> seen;
  for (const std::string& row : linesOf(page.substr(start + 7, end - start - 7))) {
    std::vector<std::string> cells;
    std::istringstream split(row);
    for (std::string cell; std::getline(split, cell, '\t');) cells.push_back(cell);
    ASSERT_EQ(cells.size(), 3u) << row;
    if (cells[0] == "key") continue;  // the head row
    int index = node::fileKeyIndex(cells[0].c_str());
    ASSERT_GE(index, 0) << row;
    ++seen[cells[0]];
    std::string option = cells[1];
    for (size_t at; (at = option.find("\\-")) != std::string::npos;) option.erase(at, 1);
    EXPECT_EQ(option, std::string("--") + node::settingName(index));
    std::string value = valueAt(node::Settings(), index);
    std::string stated = cells[2].find("shipped as ") != std::string::npos ? wordAfter(cells[2], "shipped as ")
                                                                            : wordAfter(cells[2], "default ");
    EXPECT_EQ(stated, value.empty() ? "none" : value) << row;
    if (node::isSwitch(node::settingName(index))) {
      EXPECT_EQ(cells[2].rfind("yes or no", 0), 0u) << row;
    } else {
      EXPECT_EQ(rangeOf(cells[2]), rangeOf(node::describeValue(node::settingName(index)))) << row;
    }
  }
  for (int i = 0; i < node::kSettingCount; ++i) EXPECT_EQ(seen[node::settingFileKey(i)], 1) << node::settingFileKey(i);

  size_t open = page.find("The session keys (");
  ASSERT_NE(open, std::string::npos);
  open += std::strlen("The session keys (");
  std::string listed = page.substr(open, page.find(')', open) - open);
  std::string expected;
  for (int i = 0; i < node::kSettingCount; ++i) {
    if (!node::isSessionSettingAt(i)) continue;
    std::string key = node::settingFileKey(i);
    EXPECT_NE(listed.find(key), std::string::npos) << key;
    expected += (expected.empty() ? "" : ", ") + key;
  }
  EXPECT_EQ(std::count(listed.begin(), listed.end(), ','), std::count(expected.begin(), expected.end(), ','))
      << listed;
}

// The text of a page line as it reads: the escaped hyphens plain, the
// font requests' names gone.
std::string plainText(std::string line) {
  for (size_t at; (at = line.find("\\-")) != std::string::npos;) line.erase(at, 1);
  for (const char* macro : {".BR ", ".B ", ".RB "}) {
    if (line.rfind(macro, 0) == 0) line.erase(0, std::strlen(macro));
  }
  return line;
}

// vantor.conf(5): each key once, in the table's order, with its rule and
// its default word for word as the table gives them, and its option.
TEST(SettingsTable, TheSettingsFilePageHasEveryKeyWithItsRuleAndDefault) {
  std::string page = readSource("man/vantor.conf.5.in");
  size_t start = page.find("\n.SH KEYS\n");
  ASSERT_NE(start, std::string::npos);
  size_t end = page.find("\n.SH ", start + 1);
  std::vector<std::string> lines = linesOf(page.substr(start, end - start));
  std::vector<std::string> keys;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != ".TP") continue;
    ASSERT_EQ(lines[i + 1].rfind(".B ", 0), 0u) << lines[i + 1];
    std::string key = lines[i + 1].substr(3);
    keys.push_back(key);
    int index = node::fileKeyIndex(key.c_str());
    ASSERT_GE(index, 0) << key;
    SCOPED_TRACE(key);
    std::string value, byDefault, option;
    for (size_t j = i + 2; j < lines.size() && lines[j] != ".TP"; ++j) {
      std::string text = plainText(lines[j]);
      if (text.rfind("Value: ", 0) == 0) value = text.substr(7);
      if (text.rfind("Default: ", 0) == 0) byDefault = text.substr(9);
      if (text == "Option:" && j + 1 < lines.size()) option = plainText(lines[j + 1]);
      if (text.rfind("Option: ", 0) == 0) option = text.substr(8);
    }
    EXPECT_EQ(value, std::string(node::describeFileValue(key.c_str())) + ".");
    std::string shipped = valueAt(node::Settings(), index);
    EXPECT_EQ(byDefault, (shipped.empty() ? "none" : shipped) + ".");
    std::string expected = std::string("--") + node::settingName(index);
    // --no-log, the option of LOG=no, is followed by words saying so.
    EXPECT_EQ(option, expected == "--no-log" ? expected : expected + " .");
  }
  ASSERT_EQ(keys.size(), static_cast<size_t>(node::kSettingCount));
  for (int i = 0; i < node::kSettingCount; ++i) EXPECT_EQ(keys[i], node::settingFileKey(i));
}

// vantor-node(7) names every key of the shipped file but HOST_CALL among
// the lines commented out at their defaults.
TEST(SettingsTable, TheExamplesPageNamesEveryOtherKey) {
  std::string page = readSource("man/vantor-node.7.in");
  size_t start = page.find("The other lines are commented out at their defaults");
  ASSERT_NE(start, std::string::npos);
  size_t end = page.find("\nsee\n", start);
  ASSERT_NE(end, std::string::npos);
  std::string paragraph = page.substr(start, end - start);
  std::map<std::string, int> seen;
  // The keys stand in bold, each on a line of its own (".BR KEY ," or
  // ".RB ( KEY ,").
  for (const std::string& line : linesOf(paragraph)) {
    size_t at = line.find(' ');
    std::string macro = line.substr(0, at);
    if (macro != ".B" && macro != ".BR" && macro != ".RB") continue;
    at = line.find_first_not_of(" (", at);
    size_t end = at;
    while (end < line.size() && isKeyByte(line[end])) ++end;
    std::string key = line.substr(at, end - at);
    if (key.empty()) continue;
    EXPECT_GE(node::fileKeyIndex(key.c_str()), 0) << line;
    ++seen[key];
  }
  for (int i = 0; i < node::kSettingCount; ++i) {
    std::string name = node::settingFileKey(i);
    EXPECT_EQ(seen[name], name == "HOST_CALL" ? 0 : 1) << name;
  }
}

}  // namespace
