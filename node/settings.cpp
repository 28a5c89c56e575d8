// The settings table: each setting's name, what its value is, which field
// of Settings it fills and its line of --help. Values are checked here, so
// that every way of setting them (options, environment, a settings file)
// refuses the same.
#include "node/settings.h"

#include <string.h>

#include "node/format_text.h"
#include "node/words.h"

namespace node {

namespace {

enum class Kind {
  kWord,            // a trailer word
  kSwitch,          // no value; sets a flag
  kSeconds,         // whole seconds
  kDecimalSeconds,  // seconds with at most three decimals
  kCount,           // a whole number
  kCalls,           // none, or up to three call signs by commas
};

struct Entry {
  const char* name;
  const char* fileKey;
  Kind kind;
  bool sessionOnly;
  const char* description;
  long minimum, maximum;  // seconds or a count
  const char* Settings::*word;
  bool Settings::*flag;
  bool flagValue;
  int64_t Settings::*milliseconds;
  long Settings::*count;
  // --help: the value's name ("" for a switch), what the option does, and
  // a note after the default.
  const char* helpValue;
  const char* help;
  const char* defaultNote;
};

const char kWordRule[] = "one word of printable ASCII, at most 32 bytes";

// In the order of --help: the settings of every form, then those of a
// session only.
const Entry kEntries[] = {
    {"privilege", "PRIVILEGE", Kind::kWord, false, kWordRule, 0, 0, &Settings::privilege, nullptr, false,
     nullptr, nullptr, "WORD", "trailer word 1", ""},
    {"host-call", "HOST_CALL", Kind::kWord, false, kWordRule, 0, 0, &Settings::hostCall, nullptr, false,
     nullptr, nullptr, "WORD", "trailer word 2", ": starts nothing"},
    {"run-limit", "RUN_LIMIT", Kind::kSeconds, false, "whole seconds from 1 to 86400", 1, 86400, nullptr,
     nullptr, false, &Settings::runLimitMs, nullptr, "SECS", "stop a program after SECS", ""},
    {"write-timeout", "WRITE_TIMEOUT", Kind::kSeconds, false, "whole seconds from 1 to 3600", 1, 3600,
     nullptr, nullptr, false, &Settings::writeTimeoutMs, nullptr, "SECS",
     "give up a line the caller does not take", ""},
    {"no-log", "LOG", Kind::kSwitch, false, "", 0, 0, nullptr, &Settings::log, false, nullptr, nullptr,
     "", "no line to the system log", ""},
    {"log-words", "LOG_WORDS", Kind::kSwitch, false, "", 0, 0, nullptr, &Settings::logWords, true, nullptr,
     nullptr, "", "log the user's words too", ""},
    {"nocall", "NOCALL", Kind::kSwitch, true, "", 0, 0, nullptr, &Settings::noCall, true, nullptr, nullptr,
     "", "no call-sign line comes first", ""},
    {"caller", "CALLER", Kind::kWord, true, kWordRule, 0, 0, &Settings::caller, nullptr, false, nullptr,
     nullptr, "WORD", "with --nocall: trailer word 3", ""},
    {"idle-timeout", "IDLE_TIMEOUT", Kind::kSeconds, true, "whole seconds from 1 to 86400", 1, 86400, nullptr,
     nullptr, false, &Settings::idleMs, nullptr, "SECS", "end after SECS without a whole line", ""},
    {"session-limit", "SESSION_LIMIT", Kind::kSeconds, true, "whole seconds from 1 to 604800", 1, 604800,
     nullptr, nullptr, false, &Settings::sessionLimitMs, nullptr, "SECS", "end after SECS in all", ""},
    {"max-starts", "MAX_STARTS", Kind::kCount, true, "a whole number from 1 to 100000", 1, 100000, nullptr,
     nullptr, false, nullptr, &Settings::maxStarts, "N", "end after N programs", ""},
    {"settle-time", "SETTLE_TIME", Kind::kDecimalSeconds, true,
     "seconds from 0 to 60, with at most three decimals", 0, 60, nullptr, nullptr, false, &Settings::settleMs,
     nullptr, "SECS", "linger at the end for the node", "; 0: none"},
    {"agw", "AGW_ADDRESS", Kind::kWord, true, kWordRule, 0, 0, &Settings::agwAddress, nullptr, false,
     nullptr, nullptr, "HOST:PORT", "agw: direwolf's AGW port", ""},
    {"agw-remote", "AGW_REMOTE", Kind::kSwitch, true, "", 0, 0, nullptr, &Settings::agwRemote, true,
     nullptr, nullptr, "", "agw: allow a port beyond loopback", ""},
    {"paclen", "PACLEN", Kind::kCount, true, "a whole number from 1 to 2048", 1, 2048, nullptr, nullptr,
     false, nullptr, &Settings::paclen, "N", "agw: at most N bytes a frame", ""},
    {"agw-calls", "AGW_CALLS", Kind::kCalls, true,
     "at most 3 call signs of at most 9 bytes each, by commas, or none", 0, 3, &Settings::agwCalls, nullptr,
     false, nullptr, nullptr, "CALLS", "agw: more calls to answer", ""},
};

static_assert(sizeof kEntries / sizeof kEntries[0] == kSettingCount,
              "a row of the table for every field of Settings but given");

const Entry* findKey(const char* key) {
  for (const Entry& entry : kEntries) {
    if (strcmp(entry.fileKey, key) == 0) return &entry;
  }
  return nullptr;
}

const Entry* find(const char* name) {
  for (const Entry& entry : kEntries) {
    if (strcmp(entry.name, name) == 0) return &entry;
  }
  return nullptr;
}

bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }

// Whole number of at most nine digits, nothing else around it.
bool readWhole(const char*& text, long& value) {
  // Moves the caller's pointer past the digits and leaves whatever follows for readValue to judge.
  // A sign, a blank or an empty text fails here.
  if (!isDigit(*text)) return false;
  value = 0;
  for (int digits = 0; isDigit(*text); ++text, ++digits) {
    // A tenth digit is refused before it is added, leading zeros included, so value stays at
    // 999999999 or less and fits a 32-bit long.
    if (digits == 9) return false;
    value = value * 10 + (*text - '0');
  }
  return true;
}

// The value in milliseconds (seconds) or as a count, if it is one.
bool readValue(const Entry& entry, const char* text, int64_t& value) {
  long whole = 0;
  if (!readWhole(text, whole)) return false;
  // Widened before the multiplication, as nine digits times 1000 exceed 32 bits. A count is scaled
  // too, just for the range check below.
  int64_t milliseconds = static_cast<int64_t>(whole) * 1000;
  if (entry.kind == Kind::kDecimalSeconds && *text == '.') {
    ++text;
    // The weight of the next decimal in milliseconds: 2.25 gives 2000 + 2 * 100 + 5 * 10 = 2250.
    // After three decimals it reaches 0, so a fourth is refused, even a zero.
    int64_t scale = 100;
    if (!isDigit(*text)) return false;
    for (; isDigit(*text); ++text, scale /= 10) {
      if (scale == 0) return false;
      milliseconds += (*text - '0') * scale;
    }
  }
  if (*text != 0) return false;
  // The upper bound is compared in milliseconds so that decimals count: with a maximum of 60,
  // 60.001 becomes 60001 and is refused, though its whole part is 60.
  if (whole < entry.minimum || milliseconds > static_cast<int64_t>(entry.maximum) * 1000) return false;
  value = entry.kind == Kind::kCount ? whole : milliseconds;
  return true;
}

}  // namespace

// Accepts bytes 33 to 126, so a blank or control byte cannot split or hide part of the word. An
// empty text is refused; null is not allowed.
bool isTrailerWord(const char* text) {
  size_t length = strlen(text);
  if (length == 0 || length > kMaxWord) return false;
  for (size_t i = 0; i < length; ++i) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte <= 32 || byte >= 127) return false;
  }
  return true;
}

namespace {

// The entry must point into kEntries. Row 4, idle-timeout, gives 1 << 4 = 16.
uint32_t bitOf(const Entry* entry) { return 1u << (entry - kEntries); }

SettingError applyEntry(const Entry* entry, Settings& settings, const char* value) {
  if (entry == nullptr) return SettingError::kUnknown;
  settings.given |= bitOf(entry);
  if (entry->kind == Kind::kSwitch) {
    if (value != nullptr) return SettingError::kTakesNoValue;
    settings.*(entry->flag) = entry->flagValue;
    return SettingError::kNone;
  }
  if (value == nullptr) return SettingError::kNeedsValue;
  if (entry->kind == Kind::kWord || entry->kind == Kind::kCalls) {
    if (entry->kind == Kind::kWord ? !isTrailerWord(value) : !isCallList(value, entry->maximum)) {
      return SettingError::kBadValue;
    }
    settings.*(entry->word) = value;
    return SettingError::kNone;
  }
  int64_t number = 0;
  if (!readValue(*entry, value, number)) return SettingError::kBadValue;
  if (entry->kind == Kind::kCount) {
    settings.*(entry->count) = static_cast<long>(number);
  } else {
    settings.*(entry->milliseconds) = number;
  }
  return SettingError::kNone;
}

}  // namespace

SettingError applySetting(Settings& settings, const char* name, const char* value) {
  return applyEntry(find(name), settings, value);
}

int fileKeyIndex(const char* key) {
  const Entry* entry = findKey(key);
  return entry != nullptr ? static_cast<int>(entry - kEntries) : -1;
}

// In the file a switch is written out: yes sets the field its key names
// (NOCALL, LOG, LOG_WORDS), no clears it, so that a file can also switch
// the log back on.
SettingError applyFileSetting(Settings& settings, const char* key, const char* value) {
  const Entry* entry = findKey(key);
  if (entry == nullptr) return SettingError::kUnknown;
  // Words, seconds and counts go through the same checks as options. Switches part here because
  // flagValue would turn LOG the wrong way round: LOG with yes must set log to true, while no-log
  // clears it.
  if (entry->kind != Kind::kSwitch) return applyEntry(entry, settings, value);
  settings.given |= bitOf(entry);
  if (strcmp(value, "yes") == 0) {
    settings.*(entry->flag) = true;
  } else if (strcmp(value, "no") == 0) {
    settings.*(entry->flag) = false;
  } else {
    return SettingError::kBadValue;
  }
  return SettingError::kNone;
}

// Lays the settings given in top over base, so the stronger source goes on last. The given bit
// decides, not the value: a log switched on explicitly in top replaces one switched off in base.
void overlay(Settings& base, const Settings& top) {
  for (const Entry& entry : kEntries) {
    if ((top.given & bitOf(&entry)) == 0) continue;
    if (entry.word != nullptr) base.*(entry.word) = top.*(entry.word);
    if (entry.flag != nullptr) base.*(entry.flag) = top.*(entry.flag);
    if (entry.milliseconds != nullptr) base.*(entry.milliseconds) = top.*(entry.milliseconds);
    if (entry.count != nullptr) base.*(entry.count) = top.*(entry.count);
  }
  // The union lets the result serve as top in a further overlay without losing what either source
  // gave.
  base.given |= top.given;
}

const char* describeFileValue(const char* key) {
  const Entry* entry = findKey(key);
  if (entry == nullptr) return "";
  return entry->kind == Kind::kSwitch ? "yes or no" : entry->description;
}

// An empty text comes back both for an unknown name and for a switch, which has no value to
// describe.
const char* describeValue(const char* name) {
  const Entry* entry = find(name);
  return entry != nullptr ? entry->description : "";
}

bool isSessionSetting(const char* name) {
  const Entry* entry = find(name);
  return entry != nullptr && entry->sessionOnly;
}

bool isSwitch(const char* name) {
  const Entry* entry = find(name);
  return entry != nullptr && entry->kind == Kind::kSwitch;
}

const char* settingName(int index) { return kEntries[index].name; }

const char* settingFileKey(int index) { return kEntries[index].fileKey; }

bool isSessionSettingAt(int index) { return kEntries[index].sessionOnly; }

size_t formatFileValue(const Settings& settings, int index, char* out, size_t capacity) {
  const Entry& entry = kEntries[index];
  const char* text = nullptr;
  if (entry.word != nullptr) text = settings.*(entry.word);
  if (entry.flag != nullptr) text = settings.*(entry.flag) ? "yes" : "no";
  if (text != nullptr) return formatText(out, capacity, "%s", text);
  // A count, or seconds with the milliseconds as decimals where there are
  // any and without the zeros at their end ("1.5", not "1.500"): 1000 and
  // the milliseconds give the three decimals with their leading zeros,
  // behind the 1 that becomes the point.
  long long whole = 0;
  char decimals[8] = "";
  if (entry.count != nullptr) {
    whole = settings.*(entry.count);
  } else {
    int64_t milliseconds = settings.*(entry.milliseconds);
    whole = milliseconds / 1000;
    size_t length = formatText(decimals, sizeof decimals, "%d", static_cast<int>(1000 + milliseconds % 1000));
    decimals[0] = '.';
    while (length > 1 && decimals[length - 1] == '0') --length;
    decimals[length > 1 ? length : 0] = 0;
  }
  return formatText(out, capacity, "%lld%s", whole, decimals);
}

size_t formatOptionHelp(int index, const Settings& defaults, char* out, size_t capacity) {
  const Entry& entry = kEntries[index];
  // The option and its value, then what it does from the 26th column on.
  char option[22];
  size_t length = formatText(option, sizeof option, "--%s %s", entry.name, entry.helpValue);
  memset(option + length, ' ', sizeof option - 1 - length);
  option[sizeof option - 1] = 0;
  // Every switch's default is off, so it shows none.
  char byDefault[64] = "";
  if (entry.kind != Kind::kSwitch) {
    char value[kMaxWord + 1];
    formatFileValue(defaults, index, value, sizeof value);
    // An empty default (no further calls) reads as none.
    formatText(byDefault, sizeof byDefault, " (default %s%s)", value[0] != 0 ? value : "none",
               entry.defaultNote);
  }
  return formatText(out, capacity, "  %s  %s%s", option, entry.help, byDefault);
}

bool sameValues(const Settings& a, const Settings& b) {
  for (const Entry& entry : kEntries) {
    if (entry.word != nullptr && strcmp(a.*(entry.word), b.*(entry.word)) != 0) return false;
    if (entry.flag != nullptr && a.*(entry.flag) != b.*(entry.flag)) return false;
    if (entry.milliseconds != nullptr && a.*(entry.milliseconds) != b.*(entry.milliseconds)) return false;
    if (entry.count != nullptr && a.*(entry.count) != b.*(entry.count)) return false;
  }
  return true;
}

}  // namespace node
