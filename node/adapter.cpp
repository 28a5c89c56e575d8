// The options, the environment and the choice of the form. Options are
// named and checked by the settings table (settings.h); this file only
// reads them off the command line.
#include "node/adapter.h"

#include <string.h>

#include "node/check.h"
#include "node/exit_codes.h"
#include "node/forms.h"
#include "node/journal.h"
#include "node/session.h"
#include "node/settings_file.h"

namespace node {

namespace {

const char kUsageHead[] =
    "usage: vantor-node [options] call PROGRAM CALLER [WORD...]\r\n"
    "       vantor-node [options] session\r\n"
    "       vantor-node [options] agw     (direwolf alone)\r\n"
    "       vantor-node [options] check   (is this station set up?)\r\n"
    "       dipol|kreis|run CALLER LEVEL FLAGS RECORD [WORD...]   (FBB PG program)\r\n"
    "\r\n"
    "Starts Dipol, Kreis or RUN from the folder of vantor-node with the user's\r\n"
    "words and the three trailer words: privilege, host call sign, caller.\r\n"
    "Options win over the environment, both over the settings file.\r\n"
    "\r\n"
    "options:\r\n";
// Between the settings of every form and those of a session only.
const char kUsageMiddle[] =
    "  --help                 this text\r\n"
    "  --version              the release of the Vantor tools\r\n"
    "session only:\r\n";

// The --help lines of the settings of every form, or of a session only,
// from the settings table, with the defaults.
void writeOptionLines(Ports& ports, const Settings& defaults, bool sessionOnly) {
  for (int i = 0; i < kSettingCount; ++i) {
    if (isSessionSettingAt(i) != sessionOnly) continue;
    char line[160];
    formatOptionHelp(i, defaults, line, sizeof line);
    say(ports, line);
  }
}

// A refused start-up: the settings file or the placeholder call. Session
// and call form end with this, as a slip in the configuration (sysexits'
// EX_CONFIG); the FBB form ends with 0, as it always does.
const int kBadSettings = 78;

struct Choice {
  int first = -1;                       // the mode word, or -1 after a refusal
  bool help = false;
  bool version = false;
  const char* sessionOption = nullptr;  // the first option only a session takes
  const char* settingsPath = nullptr;   // --settings FILE
};

// Reads the options in front of the mode word.
Choice readOptions(int argc, char** argv, Settings& settings, Ports& ports) {
  Choice choice;
  int i = 1;
  for (; i < argc; ++i) {
    const char* argument = argv[i];
    if (strncmp(argument, "--", 2) != 0) break;
    if (strcmp(argument, "--help") == 0) {
      choice.help = true;
      choice.first = i;
      return choice;
    }
    if (strcmp(argument, "--version") == 0) {
      choice.version = true;
      choice.first = i;
      return choice;
    }
    // Shown as before, at most 40 bytes; every known name is shorter.
    char name[41];
    const char* value = nullptr;
    const char* equals = strchr(argument, '=');
    size_t length = equals != nullptr ? static_cast<size_t>(equals - argument) : strlen(argument);
    if (length >= sizeof name) length = sizeof name - 1;
    memcpy(name, argument, length);
    name[length] = 0;
    char shown[sizeof name];
    showSafely(shown, name, length, sizeof name - 1, false);
    if (equals != nullptr) value = equals + 1;
    const char* key = name + 2;
    // --settings names the file rather than setting a field of it.
    if (strcmp(key, "settings") == 0) {
      if (value == nullptr) {
        if (i + 1 >= argc) {
          sayf(ports, "vantor-node: option %s needs a value", shown);
          return choice;
        }
        value = argv[++i];
      }
      if (value[0] == 0) {
        sayf(ports, "vantor-node: option %s needs a file name", shown);
        return choice;
      }
      choice.settingsPath = value;
      continue;
    }
    if (isSessionSetting(key) && choice.sessionOption == nullptr) {
      choice.sessionOption = argv[i];
    }
    if (value == nullptr && !isSwitch(key) && describeValue(key)[0] != 0) {
      if (i + 1 >= argc) {
        sayf(ports, "vantor-node: option %s needs a value", shown);
        return choice;
      }
      value = argv[++i];
    }
    switch (applySetting(settings, key, value)) {
      case SettingError::kNone:
        break;
      case SettingError::kUnknown:
        sayf(ports, "vantor-node: unknown option %s (see --help)", shown);
        return choice;
      case SettingError::kNeedsValue:
        sayf(ports, "vantor-node: option %s needs a value", shown);
        return choice;
      case SettingError::kTakesNoValue:
        sayf(ports, "vantor-node: option %s takes no value", shown);
        return choice;
      case SettingError::kBadValue:
        sayf(ports, "vantor-node: option %s needs %s", shown, describeValue(key));
        return choice;
    }
  }
  choice.first = i;
  return choice;
}

// The first two trailer words from the environment, for FBB, which passes
// no options.
bool readEnvironment(Settings& settings, Ports& ports) {
  const char* const names[] = {"VANTOR_PRIVILEGE", "VANTOR_HOST_CALL"};
  const char* const keys[] = {"privilege", "host-call"};
  for (int i = 0; i < 2; ++i) {
    const char* value = ports.environment(names[i]);
    if (value == nullptr) continue;
    if (applySetting(settings, keys[i], value) != SettingError::kNone) {
      sayf(ports, "vantor-node: %s needs %s", names[i], describeValue(keys[i]));
      return false;
    }
  }
  return true;
}


// The sysop's line for the placeholder host call: where it came from and
// what to write instead, at warning; the caller hears only that the
// station is not set up.
void logPlaceholder(Ports& ports, const Settings& settings, Form form, const char* shownPath,
                    const SettingOrigins& origins) {
  const int row = fileKeyIndex("HOST_CALL");
  const uint32_t bit = 1u << row;
  const char* name = formName(form);
  if ((origins.fromOption & bit) != 0) {
    logWarning(ports, settings,
               "%s: refused host-call=%s from --host-call; give the station's call sign", name,
               kPlaceholderCall);
  } else if ((origins.fromEnvironment & bit) != 0) {
    logWarning(ports, settings,
               "%s: refused host-call=%s from VANTOR_HOST_CALL; set it to the station's call sign",
               name, kPlaceholderCall);
  } else if (origins.line[row] != 0) {
    logWarning(
        ports, settings,
        "%s: refused host-call=%s from %s, line %d; write HOST_CALL=the station's call sign there",
        name, kPlaceholderCall, shownPath, origins.line[row]);
  } else if (origins.missing) {
    logWarning(ports, settings,
               "%s: refused host-call=%s (the default): %s is missing; write HOST_CALL=the "
               "station's call sign there",
               name, kPlaceholderCall, shownPath);
  } else {
    logWarning(ports, settings,
               "%s: refused host-call=%s (the default): %s sets no HOST_CALL; add HOST_CALL=the "
               "station's call sign",
               name, kPlaceholderCall, shownPath);
  }
}

// The settings of this run, lowest first: the defaults, the settings
// file, then what the environment and the options gave (`given`, read
// before, since the options name the file). The file and the placeholder
// call refuse the start with one line to the caller and one to the log.
bool settle(Ports& ports, Form form, const char* path, SettingsText& text, Settings& settings,
            const Settings& given, SettingOrigins& origins) {
  Settings settled = settings;
  char reason[400];
  if (!readSettingsFile(ports, path, text, settled, reason, sizeof reason, &origins)) {
    logf(ports, settings, true, "%s: refused settings %s", formName(form), reason);
    sayf(ports, "vantor-node: %s; nothing started.", reason);
    return false;
  }
  overlay(settled, given);
  settings = settled;
  if (sameLetters(settings.hostCall, kPlaceholderCall)) {
    char shownPath[201];
    showSafely(shownPath, path, strlen(path), sizeof shownPath - 1, false);
    logPlaceholder(ports, settings, form, shownPath, origins);
    say(ports, "vantor-node: this station is not set up yet; nothing started.");
    return false;
  }
  return true;
}

// The options and the environment on two copies of the defaults, so that
// the origins can tell them apart; the options win.
struct Given {
  Settings settings;
  SettingOrigins origins;
};

void combine(Given& given, const Settings& fromEnvironment, const Settings& fromOptions) {
  given.settings = fromEnvironment;
  overlay(given.settings, fromOptions);
  given.origins.fromOption = fromOptions.given;
  given.origins.fromEnvironment = fromEnvironment.given & ~fromOptions.given;
}

}  // namespace

int runAdapter(int argc, char** argv, const Programs& programs, const char* versionLine,
               const char* settingsPath, Settings& settings, Ports& ports,
               const CheckPlaces* check, AgwForm agw) {
  SettingsText text;
  // Started under a program's name (a link in FBB's PG folder): FBB form.
  if (argc > 0) {
    int index = programIndex(programs, baseName(argv[0]));
    // check is no mode word here: the first argument of the FBB form is
    // the caller's call sign, and no caller may see the station's check.
    bool modeWord = argc > 1 && (strcmp(argv[1], "call") == 0 || strcmp(argv[1], "session") == 0);
    if (index >= 0 && !modeWord) {
      Settings fromEnvironment = settings;
      if (!readEnvironment(fromEnvironment, ports)) return 0;
      Given given;
      combine(given, fromEnvironment, settings);
      if (!settle(ports, Form::kFbb, settingsPath, text, settings, given.settings, given.origins)) {
        return 0;
      }
      return fbbForm(Context{ports, settings, programs, Form::kFbb}, index, argc, argv);
    }
  }

  // The environment and the options first, on a copy of the defaults: a
  // slip there is told as before, whatever the settings file holds, and
  // they name the file.
  Settings fromEnvironment = settings;
  if (!readEnvironment(fromEnvironment, ports)) return kWrongCall;
  Settings fromOptions = settings;
  Choice choice = readOptions(argc, argv, fromOptions, ports);
  if (choice.first < 0) return kWrongCall;
  Given given;
  combine(given, fromEnvironment, fromOptions);
  if (choice.help) {
    ports.writeText(kUsageHead, sizeof kUsageHead - 1);
    char shownPath[201];
    showSafely(shownPath, settingsPath, strlen(settingsPath), sizeof shownPath - 1, false);
    sayf(ports, "  --settings FILE        the settings file (default %s)", shownPath);
    writeOptionLines(ports, settings, false);
    ports.writeText(kUsageMiddle, sizeof kUsageMiddle - 1);
    writeOptionLines(ports, settings, true);
    return 0;
  }
  if (choice.version) {
    say(ports, versionLine);
    return 0;
  }
  if (choice.settingsPath != nullptr) settingsPath = choice.settingsPath;
  int first = choice.first;
  if (first >= argc) {
    say(ports, "vantor-node: no mode given: call, session, agw or check (see --help)");
    return kWrongCall;
  }
  const char* mode = argv[first];
  if (strcmp(mode, "session") == 0) {
    if (first + 1 != argc) {
      say(ports, "vantor-node: session takes no further arguments (see --help)");
      return kWrongCall;
    }
    if (!settle(ports, Form::kSession, settingsPath, text, settings, given.settings,
                given.origins)) {
      // Through the node like any last line of a session.
      ports.finish(Ending::kDeliver);
      return kBadSettings;
    }
    return runSession(Context{ports, settings, programs, Form::kSession});
  }
  if (strcmp(mode, "agw") == 0 && agw != nullptr) {
    if (first + 1 != argc) {
      say(ports, "vantor-node: agw takes no further arguments (see --help)");
      return kWrongCall;
    }
    if (!settle(ports, Form::kAgw, settingsPath, text, settings, given.settings, given.origins)) {
      return kBadSettings;
    }
    return agw(Context{ports, settings, programs, Form::kAgw}, argv + 1, first - 1);
  }
  if (strcmp(mode, "check") == 0) {
    if (first + 1 != argc) {
      say(ports, "vantor-node: check takes no further arguments (see --help)");
      return kWrongCall;
    }
    if (check != nullptr) {
      return runCheck(ports, *check, programs, settingsPath, given.settings, given.origins);
    }
  }
  if (strcmp(mode, "call") != 0) {
    char shown[41];
    showSafely(shown, mode, strlen(mode), 40, false);
    sayf(ports, "vantor-node: unknown mode \"%s\": call, session, agw or check (see --help)", shown);
    return kWrongCall;
  }
  // In the call form the node names the caller; a session option there is
  // a slip in the node's configuration that should show.
  if (choice.sessionOption != nullptr) {
    char name[41];
    const char* option = choice.sessionOption;
    const char* equals = strchr(option, '=');
    size_t length = equals != nullptr ? static_cast<size_t>(equals - option) : strlen(option);
    showSafely(name, option, length, sizeof name - 1, false);
    sayf(ports, "vantor-node: %s is an option of the session mode only", name);
    return kWrongCall;
  }
  if (!settle(ports, Form::kCall, settingsPath, text, settings, given.settings, given.origins)) {
    return kBadSettings;
  }
  return callForm(Context{ports, settings, programs, Form::kCall}, argc, argv, first);
}

}  // namespace node
