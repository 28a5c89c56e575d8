// Every setting of vantor-node in one structure with its default, and the
// one table (settings.cpp) that knows their names, values, limits and help
// lines. The command line and the environment fill it here, and the
// settings file (settings_file.h) fills the same fields by KEY names
// derived from the option names. --help, equality and the tests of the
// shipped vantor.conf and the pages read the table and these defaults.
#ifndef NODE_SETTINGS_H
#define NODE_SETTINGS_H

#include <stddef.h>
#include <stdint.h>

#include "node/field_count.h"

namespace node {

const size_t kMaxWord = 32;  // a trailer word, the call sign among them

struct Settings {
  // The trailer: privilege, host call sign, and the caller of a session
  // without a call-sign line.
  const char* privilege = "7";
  // N0CALL is no station's call: vantor-node starts nothing while the
  // host call is still that placeholder.
  const char* hostCall = "N0CALL";
  const char* caller = "NOCALL";
  bool noCall = false;
  // The limits, in milliseconds.
  int64_t idleMs = 300 * 1000;            // a session's wait for a whole line
  int64_t runLimitMs = 60 * 1000;         // one started program
  int64_t sessionLimitMs = 30 * 60 * 1000;
  long maxStarts = 100;                   // program starts in one session
  int64_t writeTimeoutMs = 60 * 1000;     // one line of the adapter's to the link
  int64_t settleMs = 1500;                // the linger at a session's end; 0: none
  // The AGW form: direwolf's AGW port, whether it may lie beyond this
  // machine, and the most bytes of one frame.
  const char* agwAddress = "127.0.0.1:8000";
  bool agwRemote = false;
  long paclen = 256;
  const char* agwCalls = "";  // up to three more calls the station answers, by commas
  // The system log.
  bool log = true;
  bool logWords = false;
  // A bit per setting that an option, the environment or the file gave.
  // The one field that is no setting.
  uint32_t given = 0;
};

// The number of settings, which is the number of rows of the table (the
// build checks it): every field of Settings but `given`, so that a field
// without a row does not build.
const int kSettingCount = fieldCount<Settings>() - 1;

enum class SettingError {
  kNone,
  kUnknown,      // no setting of that name
  kNeedsValue,   // a setting with a value, given none
  kTakesNoValue, // a switch, given a value
  kBadValue,     // the value is outside what describeValue says
};

// Sets the setting `name` (as the option is spelt without its "--", such as
// "idle-timeout") from `value`, or switches it on when it takes no value
// (value nullptr). Texts are kept as pointers, so value must live as long
// as the settings do.
SettingError applySetting(Settings& settings, const char* name, const char* value);

// The file's form of a setting: KEY=value with the key in capitals and
// '_' for '-' (HOST_CALL for --host-call), and each switch as a yes/no key
// named for what yes means (NOCALL, LOG for --no-log, LOG_WORDS). Gives the
// key's place in the table (0 to kSettingCount - 1), or -1 for no such key.
int fileKeyIndex(const char* key);
SettingError applyFileSetting(Settings& settings, const char* key, const char* value);
// What the value of a file key must be ("yes or no" for a switch).
const char* describeFileValue(const char* key);

// Copies into base every setting that top was given, so that the options
// and the environment, read first, still win over the file read after.
void overlay(Settings& base, const Settings& top);

// The placeholder of the shipped settings file; see Settings::hostCall.
const char kPlaceholderCall[] = "N0CALL";

// What a value of the setting must be ("whole seconds from 1 to 86400"),
// for the message when applySetting refused one; empty for a switch and
// for an unknown name.
const char* describeValue(const char* name);

// True for a setting that only a session uses; the call form refuses it as
// a slip in the node's configuration.
bool isSessionSetting(const char* name);

// True when the setting takes no value (a switch such as "nocall").
bool isSwitch(const char* name);

// The table's row `index` (0 to kSettingCount - 1), in the order of --help:
// the option's name without "--", its file key, and whether only a
// session uses it.
const char* settingName(int index);
const char* settingFileKey(int index);
bool isSessionSettingAt(int index);

// The value of row `index` in settings as the settings file writes it
// ("60", "1.5", "N0CALL", "yes"); returns its length.
size_t formatFileValue(const Settings& settings, int index, char* out, size_t capacity);

// The --help line of row `index`, without its line end: the option, what
// it does and its value in `defaults` ("  --run-limit SECS       stop a
// program after SECS (default 60)").
size_t formatOptionHelp(int index, const Settings& defaults, char* out, size_t capacity);

// Equal in every setting (not in `given`), row by row of the table.
bool sameValues(const Settings& a, const Settings& b);

// A trailer word must reach the program as exactly one word of printable
// ASCII, or the count of the user's words would be wrong.
bool isTrailerWord(const char* text);

}  // namespace node

#endif
