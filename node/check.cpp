// The station's check. It starts nothing and sends nothing: it reads the
// files that the forms and RUN read, and the configurations of the node
// programs found here, and says what it finds.
#include "node/check.h"

#include <stdarg.h>
#include <string.h>

#include "agw/address.h"
#include "node/format_text.h"

namespace node {

namespace {

// nodePath fills its target by this size without asking for a capacity, so each buffer handed to
// it or to openNodeFile must hold at least this many bytes.
const size_t kPathBytes = 1024;
const size_t kFileBytes = 32768;  // a node's configuration, read whole
const int kChecked = 78;          // a problem found: sysexits' EX_CONFIG

// The bytes of one file at a time, and of the example beside it. Static:
// the check runs once, and the stack stays small.
char fileBytes[kFileBytes];
// The example needs a buffer of its own: checkUronode prints an example and then goes on searching
// fileBytes for the next program.
char exampleBytes[kFileBytes];

// The lines of a file's bytes: LF, CR LF or CR ends one, Ctrl-Z ends the
// file, as RUN reads config.run.
class Lines {
 public:
  // Keeps pointers into the caller's bytes and copies nothing, so the buffer must not be read into
  // again while lines are still being taken from it.
  Lines(const char* bytes, size_t count) : cursor_(bytes), end_(bytes + count) {}
  // The next line, NUL-terminated in `line` (cut to its capacity).
  bool next(char* line, size_t capacity) {
    // Ctrl-Z is not stepped over, so once it is met each later call ends here too. `line` is left
    // untouched on this path, which lets a caller preset it for a short file.
    if (cursor_ >= end_ || *cursor_ == 26) return false;
    size_t length = 0;
    while (cursor_ < end_ && *cursor_ != '\n' && *cursor_ != '\r' && *cursor_ != 26) {
      // Bytes beyond the capacity are dropped but still passed over, so an overlong line stays one
      // line and the numbers after it remain true.
      if (length + 1 < capacity) line[length++] = *cursor_;
      ++cursor_;
    }
    line[length] = 0;
    // CR and then LF are taken as a pair, so "a", CR, LF, "b" gives two lines, while LF LF gives
    // an empty line between that still counts in the numbering.
    if (cursor_ < end_ && *cursor_ == '\r') ++cursor_;
    if (cursor_ < end_ && *cursor_ == '\n') ++cursor_;
    ++number;
    return true;
  }
  // The number of the line last returned, counted from 1; 0 before the first call to next.
  int number = 0;

 private:
  const char* cursor_;
  const char* end_;
};

// A line in one form for matching: small letters, each run of blanks one
// blank, one blank at the end; empty for a comment (# or ;).
void matchForm(const char* line, char* out, size_t capacity) {
  size_t length = 0;
  while (*line == ' ' || *line == '\t') ++line;
  if (*line != '#' && *line != ';') {
    bool blank = false;
    for (; *line != 0 && length + 2 < capacity; ++line) {
      char byte = *line;
      if (byte == ' ' || byte == '\t') {
        // A run of blanks is only remembered here and written before the next visible byte, so
        // blanks at the end of the line leave no trace of their own.
        blank = true;
        continue;
      }
      if (blank && length > 0) out[length++] = ' ';
      blank = false;
      out[length++] = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : byte;
    }
    // The closing blank lets a pattern that ends in a blank match a whole word even at the end of
    // a line. "ExtCmd", a tab and "RUN" becomes "extcmd run ", which holds "run ", while "runner"
    // does not.
    if (length > 0) out[length++] = ' ';
  }
  out[length] = 0;
}

// Whether text holds part: a plain search, since the C library's strstr
// is a kilobyte of the adapter's.
bool holds(const char* text, const char* part) {
  size_t length = strlen(part);
  for (; *text != 0; ++text) {
    if (strncmp(text, part, length) == 0) return true;
  }
  // An empty part is held by each text, the empty one included; printExample relies on this when
  // it is given no filter.
  return length == 0;
}

// Changes ASCII letters only, whatever the locale, and cuts the result to capacity - 1 bytes and a
// NUL.
void lowerCase(const char* text, char* out, size_t capacity) {
  size_t i = 0;
  for (; text[i] != 0 && i + 1 < capacity; ++i) {
    out[i] = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
  }
  out[i] = 0;
}

// One line for a problem, counted.
void problemf(Ports& ports, int& count, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The text is formatted first and then said with its prefix. `count` is the checker's problems_,
// which decides the exit code, so a finding that should fail the check has to go through here
// rather than through sayf.
void problemf(Ports& ports, int& count, const char* format, ...) {
  char line[kPathBytes + 200];
  va_list arguments;
  va_start(arguments, format);
  formatTextList(line, sizeof line, format, arguments);
  va_end(arguments);
  sayf(ports, "problem: %s", line);
  ++count;
}

// Runs the checks one after another and keeps their tally. run calls checkSettings first, because
// it fills settings_, which the checks of config.run and of the AGW address read. The checks of
// node programs share fileBytes and shownPath_: each loads its own file, searches it with
// findLine, and prints lines of the matching example when the hook is absent. problems_ counts
// faults and hooked_ counts working ways in; both are judged only at the end.
class Checker {
 public:
  Checker(Ports& ports, const CheckPlaces& places, const Programs& programs)
      : ports_(ports), survey_(places.survey), places_(places), programs_(programs) {
    // The root goes before the node programs' paths only: with /tmp/r, /etc/inetd.conf is read as
    // /tmp/r/etc/inetd.conf. The settings file, the vantor programs, config.run and the examples
    // are looked up without it.
    root_ = ports.environment("VANTOR_CHECK_ROOT");
    if (root_ == nullptr) root_ = "";
    examples_ = ports.environment("VANTOR_CHECK_EXAMPLES");
    if (examples_ == nullptr) examples_ = places.examples;
  }

  int run(const char* settingsPath, const Settings& given, const SettingOrigins& origins);

 private:
  void show(const char* text, char* out, size_t capacity) {
    showSafely(out, text, strlen(text), capacity - 1, false);
  }
  void checkSettings(const char* path, const Settings& given, const SettingOrigins& givenOrigins);
  void checkPrograms();
  void checkConfigRun(const char* runPath);
  void checkProgramsOfRun(const char* folder);
  void checkUronode();
  void checkAx25d();
  void checkFbb();
  void checkSession();
  void checkAgw();
  bool systemdRuns();
  // Whether systemd starts `unit` (its link in /etc/systemd/system/WANTS):
  // "LABEL: LINK is enabled", or else the steps for `whom` to enable it
  // from the examples, copying `companion` (a socket's service) with it.
  bool unitEnabled(const char* label, const char* wants, const char* unit, const char* companion,
                   const char* whom);
  bool openNodeFile(const char* label, const char* file, char* path, size_t& count);
  // The number of the first line of fileBytes whose match form begins
  // with `opening` and holds `holding`, or 0.
  int findLine(size_t count, const char* opening, const char* holding);
  // Prints the lines of example `name` whose match form holds `holding`
  // (every line that is no comment, for an empty one).
  void printExample(const char* name, const char* holding);
  // The path of a node program's file under VANTOR_CHECK_ROOT.
  void nodePath(const char* path, char* out) { formatText(out, kPathBytes, "%s%s", root_, path); }

  // These four references are borrowed, not owned, so what they name must outlive the checker.
  Ports& ports_;
  Survey& survey_;
  const CheckPlaces& places_;
  const Programs& programs_;
  const char* root_;
  const char* examples_;
  // The settings in force, file and overlay together; valid only after checkSettings.
  Settings settings_;
  int problems_ = 0;
  int hooked_ = 0;  // node programs that start vantor-node
  // The printable form of the path now under check. openNodeFile, unitEnabled and several checks
  // overwrite it, so a message that names a path must be said before the next of them runs.
  char shownPath_[kPathBytes];
};

// Settles the settings as file first, then the given ones over it, and prints each value with its
// source. The sources are tested from the strongest down: option, environment, line of the file,
// default. That order has to agree with the overlay, or a value would be shown with the wrong
// origin.
void Checker::checkSettings(const char* path, const Settings& given,
                            const SettingOrigins& givenOrigins) {
  show(path, shownPath_, sizeof shownPath_);
  static SettingsText text;
  SettingOrigins origins;
  char reason[400];
  Settings settled;
  sayf(ports_, "settings file: %s", shownPath_);
  // A file that cannot be used is counted as a problem, but the check goes on, so the station
  // still sees the values that remain.
  if (!readSettingsFile(ports_, path, text, settled, reason, sizeof reason, &origins)) {
    problemf(ports_, problems_, "%s (the settings below leave the file out)", reason);
  }
  if (origins.missing) {
    problemf(ports_, problems_, "%s: missing; the forms read their settings from it", shownPath_);
  }
  overlay(settled, given);
  settings_ = settled;
  for (int i = 0; i < kSettingCount; ++i) {
    char value[64];
    formatFileValue(settled, i, value, sizeof value);
    // Setting i owns bit i in both origin masks, so the 32-bit mask holds at most 32 settings.
    uint32_t bit = 1u << i;
    const char* key = settingFileKey(i);
    if ((givenOrigins.fromOption & bit) != 0) {
      sayf(ports_, "  %s=%s  from the option --%s", key, value, settingName(i));
    } else if ((givenOrigins.fromEnvironment & bit) != 0) {
      sayf(ports_, "  %s=%s  from the environment, VANTOR_%s", key, value, key);
    } else if (origins.line[i] != 0) {
      sayf(ports_, "  %s=%s  from %s, line %d", key, value, shownPath_, origins.line[i]);
    } else {
      sayf(ports_, "  %s=%s  the default", key, value);
    }
  }
  // The rest runs only while the call sign is still the placeholder. It repeats the order of
  // sources above, so the advice names the very place where the value has to be changed.
  if (!sameLetters(settled.hostCall, kPlaceholderCall)) return;
  const int row = fileKeyIndex("HOST_CALL");
  const uint32_t bit = 1u << row;
  if ((givenOrigins.fromOption & bit) != 0) {
    problemf(ports_, problems_, "--host-call is %s, the placeholder: give the station's call sign",
             kPlaceholderCall);
  } else if ((givenOrigins.fromEnvironment & bit) != 0) {
    problemf(ports_, problems_,
             "VANTOR_HOST_CALL is %s, the placeholder: set it to the station's call sign",
             kPlaceholderCall);
  } else if (origins.line[row] != 0) {
    problemf(ports_, problems_,
             "%s, line %d: HOST_CALL is still %s, the placeholder: write HOST_CALL=the station's "
             "call sign",
             shownPath_, origins.line[row], kPlaceholderCall);
  } else {
    problemf(ports_, problems_,
             "%s: no HOST_CALL, so it is %s, the default, and nothing starts: add HOST_CALL=the "
             "station's call sign",
             shownPath_, kPlaceholderCall);
  }
}

void Checker::checkPrograms() {
  char runPath[kPathBytes] = "";
  for (int i = 0; i < programs_.count; ++i) {
    const char* name = programs_.names[i];
    char path[kPathBytes] = "";
    switch (ports_.locate(name, path, sizeof path)) {
      case Found::kYes:
        show(path, shownPath_, sizeof shownPath_);
        sayf(ports_, "program %s: %s", name, shownPath_);
        // Both buffers have kPathBytes bytes, so the whole array can be copied. runPath stays
        // empty unless RUN was found, and config.run is then not looked for, since its place
        // follows from RUN's.
        if (strcmp(name, "RUN") == 0) memcpy(runPath, path, sizeof runPath);
        break;
      case Found::kNotInstalled:
        show(path, shownPath_, sizeof shownPath_);
        problemf(ports_, problems_, "%s: %s is not installed as a runnable file beside vantor-node",
                 shownPath_, name);
        break;
      case Found::kNoFolder:
        problemf(ports_, problems_, "vantor-node cannot find its own folder, so it cannot start %s",
                 name);
        break;
    }
  }
  if (runPath[0] != 0) checkConfigRun(runPath);
}

void Checker::checkConfigRun(const char* runPath) {
  // RUN reads config.run beside its real program file.
  char real[kPathBytes];
  // The 16 bytes held back make room for "config.run" and its NUL, 11 bytes, after the last slash,
  // even when the program's own name is shorter.
  if (!survey_.realPath(runPath, real, sizeof real - 16)) {
    show(runPath, shownPath_, sizeof shownPath_);
    problemf(ports_, problems_, "%s: cannot find RUN's real program file", shownPath_);
    return;
  }
  char* slash = strrchr(real, '/');
  if (slash == nullptr) return;
  // Replaces the program's name and keeps its folder: /opt/run/RUN becomes /opt/run/config.run.
  memcpy(slash + 1, "config.run", sizeof "config.run");
  char config[kPathBytes];
  show(real, config, sizeof config);
  FileRead read = ports_.readFile(real, fileBytes, sizeof fileBytes);
  if (read.state == FileState::kMissing) {
    problemf(ports_, problems_,
             "%s: missing, so RUN answers every call with \"Internal Error !!!\"", config);
    return;
  }
  if (read.state != FileState::kRead) {
    problemf(ports_, problems_, "%s: cannot be read whole", config);
    return;
  }
  sayf(ports_, "config.run: %s", config);
  Lines lines(fileBytes, read.count);
  char folder[kPathBytes] = "";
  char closing[300] = "";
  // The results of next need no test: in a file with fewer than two lines the buffers keep the
  // empty strings they were given. Blanks are not trimmed, so a blank after the folder's name
  // counts as part of it.
  lines.next(folder, sizeof folder);
  lines.next(closing, sizeof closing);
  char shown[kPathBytes];
  show(folder, shown, sizeof shown);
  sayf(ports_, "  line 1, the folder of RUN's programs: %s", shown);
  show(closing, shown, sizeof shown);
  sayf(ports_, "  line 2, the closing line: %s", shown);
  char lower[300];
  lowerCase(closing, lower, sizeof lower);
  // The search runs on the lower-case copy, so the placeholder is found in whatever case it was
  // written. The advice then names the configured call sign, or plain words when that is itself
  // the placeholder.
  if (holds(lower, "n0call")) {
    const char* call = sameLetters(settings_.hostCall, kPlaceholderCall) ? "the station's call sign"
                                                                         : settings_.hostCall;
    problemf(ports_, problems_, "%s, line 2: still holds %s, the placeholder: write 73 de %s",
             config, kPlaceholderCall, call);
  }
  if (folder[0] == 0) {
    problemf(ports_, problems_, "%s, line 1: empty; it names the folder of RUN's programs", config);
    return;
  }
  PathFacts facts = survey_.examine(folder);
  show(folder, shown, sizeof shown);
  if (facts.kind != PathKind::kFolder) {
    problemf(ports_, problems_, "%s, line 1: %s is not a folder", config, shown);
  } else if (!facts.readable || !facts.runnable) {
    // A folder takes two permissions: reading to list its names, and execution to reach the files
    // in it.
    problemf(ports_, problems_, "%s, line 1: the folder %s cannot be read", config, shown);
  } else {
    checkProgramsOfRun(folder);
  }
}

// Each NAME.exe of RUN's folder, as RUN builds the path: runnable, or
// named as a problem.
void Checker::checkProgramsOfRun(const char* folder) {
  // Receives each name from listFolder. Being local to a member function, it may use the checker's
  // private members, and so its problems land in the same count.
  class Visitor : public FolderVisitor {
   public:
    Visitor(Checker& checker, const char* folder) : checker_(checker), folder_(folder) {}
    void visit(const char* name) override {
      size_t length = strlen(name);
      // More than four letters are required, so a file named just ".exe" is passed over. The
      // ending is matched in small letters only: "WX.exe" is offered as WX, "WX.EXE" is ignored.
      if (length <= 4 || strcmp(name + length - 4, ".exe") != 0) return;
      char path[kPathBytes];
      formatText(path, sizeof path, "%s/%s", folder_, name);
      char shown[kPathBytes];
      checker_.show(path, shown, sizeof shown);
      PathFacts facts = checker_.survey_.examine(path);
      if (facts.kind == PathKind::kDanglingLink) {
        problemf(checker_.ports_, checker_.problems_, "%s: a link that leads nowhere", shown);
      } else if (facts.kind != PathKind::kFile || !facts.runnable) {
        problemf(checker_.ports_, checker_.problems_, "%s: not a runnable file", shown);
      } else {
        char word[80];
        showSafely(word, name, length - 4, sizeof word - 1, false);
        sayf(checker_.ports_, "  RUN offers %s", word);
        ++offered;
      }
    }
    int offered = 0;

   private:
    Checker& checker_;
    const char* folder_;
  };
  Visitor visitor(*this, folder);
  if (!survey_.listFolder(folder, visitor)) {
    char shown[kPathBytes];
    show(folder, shown, sizeof shown);
    problemf(ports_, problems_, "%s: the folder cannot be listed", shown);
  } else if (visitor.offered == 0) {
    say(ports_, "  RUN offers no program yet (no NAME.exe in its folder)");
  }
}

// Lines are chosen by their match form but printed from the original, so the user sees the letter
// case and spacing to be typed. An example that cannot be read is mentioned and not counted as a
// problem, as it says nothing about the station's own set-up.
void Checker::printExample(const char* name, const char* holding) {
  char path[kPathBytes];
  formatText(path, sizeof path, "%s/%s", examples_, name);
  char shown[kPathBytes];
  show(path, shown, sizeof shown);
  FileRead read = ports_.readFile(path, exampleBytes, sizeof exampleBytes);
  if (read.state != FileState::kRead) {
    sayf(ports_, "    (as in %s, which cannot be read)", shown);
    return;
  }
  Lines lines(exampleBytes, read.count);
  char line[512];
  char form[520];
  while (lines.next(line, sizeof line)) {
    matchForm(line, form, sizeof form);
    if (form[0] == 0 || !holds(form, holding)) continue;
    // A tab becomes a blank, which every one of these files takes as well.
    for (char* byte = line; *byte != 0; ++byte) {
      if (*byte == '\t') *byte = ' ';
    }
    char text[520];
    show(line, text, sizeof text);
    sayf(ports_, "    %s", text);
  }
}

// A node program's configuration file under the root, in shownPath_:
// whether it is there (a line when it is not) and read into fileBytes.
bool Checker::openNodeFile(const char* label, const char* file, char* path, size_t& count) {
  // A missing file means that the node program is not in use and counts as no problem. Anything
  // else that cannot be read, such as a link leading nowhere, goes on to the read and is counted
  // there.
  nodePath(file, path);
  show(path, shownPath_, sizeof shownPath_);
  if (survey_.examine(path).kind == PathKind::kMissing) {
    sayf(ports_, "%s: not installed (no %s)", label, shownPath_);
    return false;
  }
  FileRead read = ports_.readFile(path, fileBytes, sizeof fileBytes);
  if (read.state != FileState::kRead) {
    problemf(ports_, problems_, "%s: the configuration of %s cannot be read whole", shownPath_,
             label);
    return false;
  }
  count = read.count;
  return true;
}

int Checker::findLine(size_t count, const char* opening, const char* holding) {
  Lines lines(fileBytes, count);
  char line[512];
  // One size up from `line`, because matchForm may add a blank: 511 characters become 512 and a
  // NUL.
  char form[520];
  while (lines.next(line, sizeof line)) {
    matchForm(line, form, sizeof form);
    // `opening` is tied to the start of the form, `holding` may stand anywhere. Comments have an
    // empty form, so a hook that is commented out does not count as present.
    if (strncmp(form, opening, strlen(opening)) == 0 && holds(form, holding)) {
      return lines.number;
    }
  }
  return 0;
}

void Checker::checkUronode() {
  char path[kPathBytes];
  size_t count = 0;
  if (!openNodeFile("URONode", "/etc/ax25/uronode.conf", path, count)) return;
  bool all = true;
  for (int i = 0; i < programs_.count; ++i) {
    char wanted[80];
    char lowerName[40];
    lowerCase(programs_.names[i], lowerName, sizeof lowerName);
    // For the program RUN this gives "vantor-node call run ". The blank at the end keeps a program
    // whose name merely begins with the same letters from matching.
    formatText(wanted, sizeof wanted, "vantor-node call %s ", lowerName);
    int found = findLine(count, "extcmd ", wanted);
    if (found != 0) {
      sayf(ports_, "URONode: %s, line %d starts %s", shownPath_, found, programs_.names[i]);
      continue;
    }
    all = false;
    sayf(ports_, "URONode: %s has no ExtCmd for %s; add:", shownPath_, programs_.names[i]);
    printExample("uronode.conf", wanted);
  }
  // URONode counts as a way in only when each program has its line; a partial set gets advice for
  // the rest and adds nothing to hooked_.
  if (all) ++hooked_;
}

void Checker::checkAx25d() {
  char path[kPathBytes];
  size_t count = 0;
  if (!openNodeFile("ax25d", "/etc/ax25/ax25d.conf", path, count)) return;
  int found = findLine(count, "", "vantor-node ");
  const char* started = "vantor-node";
  // The whole file is searched for vantor-node before URONode is tried, so a direct line is
  // reported even if one for URONode stands above it. URONode is accepted because callers can
  // reach the programs through it.
  if (found == 0) {
    found = findLine(count, "", "/uronode ");
    started = "URONode";
  }
  if (found != 0) {
    sayf(ports_, "ax25d: %s, line %d starts %s", shownPath_, found, started);
    ++hooked_;
    return;
  }
  sayf(ports_, "ax25d: %s starts neither vantor-node nor URONode; add, with your call and port:",
       shownPath_);
  // With no filter, each line of the example that is neither empty nor a comment is printed.
  printExample("ax25d.conf", "");
}

void Checker::checkFbb() {
  char folder[kPathBytes];
  nodePath(places_.fbbFolder, folder);
  show(folder, shownPath_, sizeof shownPath_);
  if (survey_.examine(folder).kind != PathKind::kFolder) {
    sayf(ports_, "FBB: not installed (no folder %s)", shownPath_);
    return;
  }
  char self[kPathBytes];
  // If the own path cannot be found, the empty string equals no resolved path, so each link is
  // reported as not leading here.
  if (!survey_.realPath("/proc/self/exe", self, sizeof self)) self[0] = 0;
  bool all = true;
  for (int i = 0; i < programs_.count; ++i) {
    char lowerName[40];
    lowerCase(programs_.names[i], lowerName, sizeof lowerName);
    char path[kPathBytes];
    formatText(path, sizeof path, "%s/%s", folder, lowerName);
    char real[kPathBytes];
    char shown[kPathBytes];
    show(path, shown, sizeof shown);
    // The fully resolved paths are compared, so a relative link or a chain of links counts, while
    // a separate copy of the program does not.
    if (survey_.realPath(path, real, sizeof real) && strcmp(real, self) == 0) {
      sayf(ports_, "FBB: %s starts %s", shown, programs_.names[i]);
      continue;
    }
    all = false;
    // A broken link is counted as a problem and still gets the steps below; a link simply absent
    // gets only the steps.
    if (survey_.examine(path).kind == PathKind::kDanglingLink) {
      problemf(ports_, problems_, "%s: a link that leads nowhere", shown);
    }
    sayf(ports_, "FBB: %s is no link to vantor-node; as root:", shown);
    char ending[48];
    // The slash and the blank enclose the file name: for RUN, "/run " picks the example line where
    // that name ends a path.
    formatText(ending, sizeof ending, "/%s ", lowerName);
    printExample("fbb-pg.txt", ending);
  }
  if (all) ++hooked_;
}

// LinBPQ's session: an inetd line, or the systemd socket unit.
void Checker::checkSession() {
  char path[kPathBytes];
  size_t count = 0;
  // inetd and systemd are checked independently, and either can add to hooked_; finding one does
  // not skip the other.
  if (openNodeFile("inetd", "/etc/inetd.conf", path, count)) {
    int found = findLine(count, "", "vantor-node session ");
    if (found != 0) {
      sayf(ports_, "inetd: %s, line %d starts the session", shownPath_, found);
      ++hooked_;
    } else {
      sayf(ports_, "inetd: %s has no line for vantor-node; for LinBPQ, add:", shownPath_);
      printExample("inetd.conf", "vantor-node session ");
    }
  }
  if (!systemdRuns()) {
    char systemd[kPathBytes];
    nodePath("/run/systemd/system", systemd);
    show(systemd, shownPath_, sizeof shownPath_);
    sayf(ports_, "systemd: not running (no %s)", shownPath_);
    return;
  }
  // The result is not needed here, because unitEnabled itself prints the state and counts the
  // hook.
  unitEnabled("systemd", "sockets.target.wants", "vantor-node.socket", "vantor-node@.service",
              "LinBPQ");
}

bool Checker::systemdRuns() {
  char systemd[kPathBytes];
  nodePath("/run/systemd/system", systemd);
  // systemd makes this folder when it runs as the init system, so its presence tells a running
  // systemd from one merely installed.
  return survey_.examine(systemd).kind == PathKind::kFolder;
}

bool Checker::unitEnabled(const char* label, const char* wants, const char* unit,
                          const char* companion, const char* whom) {
  char link[kPathBytes], path[kPathBytes];
  // Enabling a unit puts a link into its target's folder, here for example
  // /etc/systemd/system/sockets.target.wants/vantor-node.socket; the check looks for that link and
  // does not ask systemd.
  formatText(link, sizeof link, "/etc/systemd/system/%s/%s", wants, unit);
  nodePath(link, path);
  show(path, shownPath_, sizeof shownPath_);
  PathKind kind = survey_.examine(path).kind;
  if (kind == PathKind::kFile) {
    sayf(ports_, "%s: %s is enabled", label, shownPath_);
    ++hooked_;
    return true;
  }
  // A broken link is a problem, but the steps to enable the unit follow all the same.
  if (kind == PathKind::kDanglingLink)
    problemf(ports_, problems_, "%s: a link that leads nowhere", shownPath_);
  char units[kPathBytes];
  nodePath("/etc/systemd/system", units);
  char shownUnits[kPathBytes];
  show(units, shownUnits, sizeof shownUnits);
  char shownExamples[kPathBytes];
  show(examples_, shownExamples, sizeof shownExamples);
  sayf(ports_, "%s: %s is not enabled; for %s, as root:", label, unit, whom);
  if (companion != nullptr) {
    sayf(ports_, "    cp %s/%s %s/%s %s/", shownExamples, unit, shownExamples, companion,
         shownUnits);
  } else {
    sayf(ports_, "    cp %s/%s %s/", shownExamples, unit, shownUnits);
  }
  sayf(ports_, "    systemctl enable --now %s", unit);
  return false;
}

// direwolf alone: its unit of vantor-node agw, the bridge beside
// vantor-node, and an AGW address the bridge takes.
void Checker::checkAgw() {
  // The tests narrow step by step: no direwolf or no running systemd ends the check with a plain
  // line, and a unit not enabled ends it with the steps. Only an enabled unit makes a missing
  // bridge or an unusable address a problem, since only then does the station depend on them.
  char path[kPathBytes];
  nodePath("/usr/bin/direwolf", path);
  show(path, shownPath_, sizeof shownPath_);
  if (survey_.examine(path).kind != PathKind::kFile) {
    sayf(ports_, "direwolf: not installed (no %s)", shownPath_);
    return;
  }
  if (!systemdRuns()) {
    say(ports_, "direwolf: installed; systemd is not running, so start vantor-node agw with it");
    return;
  }
  agw::Address address;
  // readAddress stands first so that isLoopback never looks at an address that was not read. A
  // loopback address is taken as it is, another one only when agwRemote is set.
  bool addressTaken = agw::readAddress(settings_.agwAddress, address) &&
                      (agw::isLoopback(address) || settings_.agwRemote);
  if (!unitEnabled("direwolf", "multi-user.target.wants", "vantor-node-agw.service", nullptr,
                   "direwolf alone")) {
    // The port is named only for an address that was taken; otherwise there is no port to advise.
    if (addressTaken) {
      sayf(ports_, "  with AGWPORT %d in direwolf.conf", static_cast<int>(address.port));
    }
    return;
  }
  char bridge[kPathBytes];
  // startAgwBridge looks for the bridge in the same place, beside vantor-node, and starts nothing
  // without it.
  if (ports_.locate("vantor-agw", bridge, sizeof bridge) != Found::kYes) {
    problemf(ports_, problems_,
             "vantor-agw is not installed beside vantor-node, so agw starts nothing");
  }
  if (!addressTaken) {
    problemf(ports_, problems_,
             "AGW_ADDRESS needs an IPv4 HOST:PORT on this machine, or AGW_REMOTE=yes");
  }
}

int Checker::run(const char* settingsPath, const Settings& given, const SettingOrigins& origins) {
  checkSettings(settingsPath, given, origins);
  checkPrograms();
  checkUronode();
  checkAx25d();
  checkFbb();
  checkSession();
  checkAgw();
  // This has to follow all the checks that raise hooked_ and precede the test of problems_: a
  // station where nothing starts vantor-node fails the check even if no other fault was found.
  if (hooked_ == 0)
    problemf(ports_, problems_, "no node program starts vantor-node yet: add the lines above");
  if (problems_ == 0) {
    say(ports_, "all is well");
    return 0;
  }
  sayf(ports_, "%d %s", problems_, problems_ == 1 ? "problem" : "problems");
  return kChecked;
}

}  // namespace

// Gives 0 when no problem was counted and kChecked otherwise. The file buffers are static and
// shared, so two checks must not run at the same time.
int runCheck(Ports& ports, const CheckPlaces& places, const Programs& programs,
             const char* settingsPath, const Settings& given, const SettingOrigins& origins) {
  Checker checker(ports, places, programs);
  return checker.run(settingsPath, given, origins);
}

}  // namespace node
