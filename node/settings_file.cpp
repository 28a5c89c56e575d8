// The reader of the settings file. The lines are cut in place in the
// file's buffer; every line is checked against a copy of the settings,
// which replaces them only when the whole file was good.
#include "node/settings_file.h"

#include <string.h>

#include "node/format_text.h"
#include "node/words.h"

namespace node {

namespace {

bool isSpace(char byte) { return byte == ' ' || byte == '\t'; }

// The start and end of text without the blanks around it.
void trim(char*& start, char*& end) {
  while (start < end && isSpace(*start)) ++start;
  while (end > start && isSpace(end[-1])) --end;
}

}  // namespace

bool readSettingsFile(Ports& ports, const char* path, SettingsText& text, Settings& settings,
                      char* reason, size_t reasonCapacity) {
  char shownPath[201];
  showSafely(shownPath, path, strlen(path), sizeof shownPath - 1, false);
  FileRead read = ports.readFile(path, text.bytes, sizeof text.bytes);
  switch (read.state) {
    case FileState::kMissing:
      return true;
    case FileState::kNotRegular:
      formatText(reason, reasonCapacity, "%s: not a regular file", shownPath);
      return false;
    case FileState::kTooLarge:
      formatText(reason, reasonCapacity, "%s: longer than %zu bytes", shownPath,
                 kSettingsFileBytes);
      return false;
    case FileState::kFailed:
      formatText(reason, reasonCapacity, "cannot read %s: %s", shownPath, strerror(read.error));
      return false;
    case FileState::kRead:
      break;
  }
  size_t count = read.count < kSettingsFileBytes ? read.count : kSettingsFileBytes;
  text.bytes[count] = 0;

  Settings candidate = settings;
  int setOn[kSettingCount] = {};  // the line that set each key, or 0
  char* cursor = text.bytes;
  char* const fileEnd = text.bytes + count;
  for (int number = 1; cursor < fileEnd; ++number) {
    char* lineEnd = static_cast<char*>(memchr(cursor, '\n', static_cast<size_t>(fileEnd - cursor)));
    char* next = lineEnd != nullptr ? lineEnd + 1 : fileEnd;
    if (lineEnd == nullptr) lineEnd = fileEnd;
    if (lineEnd > cursor && lineEnd[-1] == '\r') --lineEnd;  // CR LF, as an editor may leave it
    char* start = cursor;
    cursor = next;
    if (static_cast<size_t>(lineEnd - start) > kSettingsLineBytes) {
      formatText(reason, reasonCapacity, "%s, line %d: longer than %zu bytes", shownPath, number,
                 kSettingsLineBytes);
      return false;
    }
    if (memchr(start, 0, static_cast<size_t>(lineEnd - start)) != nullptr) {
      formatText(reason, reasonCapacity, "%s, line %d: holds a NUL byte", shownPath, number);
      return false;
    }
    char* end = lineEnd;
    trim(start, end);
    if (start == end || *start == '#') continue;
    char* equals = static_cast<char*>(memchr(start, '=', static_cast<size_t>(end - start)));
    if (equals == nullptr) {
      formatText(reason, reasonCapacity, "%s, line %d: not KEY=value", shownPath, number);
      return false;
    }
    char* keyEnd = equals;
    char* value = equals + 1;
    char* keyStart = start;
    trim(keyStart, keyEnd);
    trim(value, end);
    *keyEnd = 0;
    *end = 0;
    char shownKey[41];
    showSafely(shownKey, keyStart, static_cast<size_t>(keyEnd - keyStart), sizeof shownKey - 1, true);
    int index = fileKeyIndex(keyStart);
    if (index < 0) {
      formatText(reason, reasonCapacity, "%s, line %d: unknown key \"%s\"", shownPath, number,
                 shownKey);
      return false;
    }
    if (setOn[index] != 0) {
      formatText(reason, reasonCapacity, "%s, line %d: %s is set on line %d already", shownPath,
                 number, shownKey, setOn[index]);
      return false;
    }
    setOn[index] = number;
    if (applyFileSetting(candidate, keyStart, value) != SettingError::kNone) {
      formatText(reason, reasonCapacity, "%s, line %d: %s needs %s", shownPath, number, shownKey,
                 describeFileValue(keyStart));
      return false;
    }
  }
  settings = candidate;
  return true;
}

}  // namespace node
