// The settings file, vantor.conf: plain KEY=value lines, # comments and
// blank lines, read whole and checked whole before any of it counts, so
// that a bad line refuses the start and a file is never half applied.
#ifndef NODE_SETTINGS_FILE_H
#define NODE_SETTINGS_FILE_H

#include <stddef.h>
#include <stdint.h>

#include "node/ports.h"
#include "node/settings.h"

namespace node {

const size_t kSettingsFileBytes = 8192;  // a file of more is refused unread
const size_t kSettingsLineBytes = 255;   // a line, without its line end

// The file's bytes, which the settings' texts point into: it must live as
// long as the settings do.
struct SettingsText {
  char bytes[kSettingsFileBytes + 1];
};

// Where each setting came from, for the check and the log: the bits (one
// per row of the table, as Settings::given) that the options and the
// environment gave, the line of the file that set each key (0 for none),
// and whether the file was missing.
struct SettingOrigins {
  uint32_t fromOption = 0;
  uint32_t fromEnvironment = 0;
  bool missing = false;
  int line[kSettingCount] = {};
};

// Reads the file at path into text and applies its lines to settings. A
// missing file leaves the settings as they are. The file is taken only
// when root or the running user owns it and neither group nor others may
// write it: anyone who could change it could change the call sign that
// goes out on the air. A value in quotes is refused, since the quotes
// would become part of it. On a refusal the settings
// are untouched and reason holds the line that says why, naming the file
// and the line ("PATH, line 5: unknown key \"FOO\""), at most
// reasonCapacity - 1 bytes of printable ASCII.
bool readSettingsFile(Ports& ports, const char* path, SettingsText& text, Settings& settings,
                      char* reason, size_t reasonCapacity, SettingOrigins* origin = nullptr);

}  // namespace node

#endif
