// vantor-node's settings file as a table: each file's bytes, then either
// the settings it gives or the one line of its refusal, which names the
// file and the bad line; a refused file changes nothing.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "fuzz/node_fake_ports.h"
#include "node/settings.h"
#include "node/settings_file.h"

namespace {

// Feeds settings files to node::readSettingsFile through fake ports and checks the verdict, the
// reason text and the settings left behind. The table test starts each row from the values of
// before(), then either expects them untouched or builds the expected settings by applying the
// row's changes one at a time. A second test replaces the read itself with a fixed answer, for
// files whose bytes never arrive, and the last one checks how a long reason is cut. The path is
// part of the expected reasons, so changing it means changing them too.
const char kPath[] = "/etc/vantor/vantor.conf";

// One row of the table. An empty refusal marks the file as accepted, so a row that expects a
// refusal must spell out its reason; changed is then left empty and not looked at.
struct FileCase {
  const char* name;
  std::string file;
  // Accepted: the keys that differ from the settings before, as
  // KEY=value in the file's own form. Refused: the reason.
  std::vector<std::string> changed;
  std::string refusal;
};

// Gives one setting in the form the settings file uses, so "RUN_LIMIT=0090" is compared as "90".
// The longest word the table accepts is 32 bytes, which fits the 64-byte buffer with its end.
std::string valueOf(const node::Settings& settings, const std::string& key) {
  char value[64];
  node::formatFileValue(settings, node::fileKeyIndex(key.c_str()), value, sizeof value);
  return value;
}

// Settings before the file that differ from the defaults, so that an
// untouched result cannot be the defaults by chance.
node::Settings before() {
  node::Settings settings;
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot stand
  // in a function that returns one. These calls take option names such as "run-limit", while the
  // table uses the file's keys such as RUN_LIMIT.
  EXPECT_EQ(node::applySetting(settings, "run-limit", "5"), node::SettingError::kNone);
  EXPECT_EQ(node::applySetting(settings, "privilege", "3"), node::SettingError::kNone);
  return settings;
}

// Repeats one byte, without adding a line end; rows that need one append "\n" themselves.
std::string line(char fill, size_t length) { return std::string(length, fill); }

const std::vector<FileCase>& cases() {
  // Static, so the strings stay in place until the program ends and settings may point into them.
  // The sizes sit on both sides of each limit: '#' and 254 bytes make a line of 255, '#' and 255
  // make 256; '#', 200 bytes and a line end make 202, and 7990 more line ends fill the file to
  // 8192. The row with the NUL byte gives its length, 11 + 1 + 1 = 13, because a string built from
  // the bare literal would stop at the NUL.
  static const std::vector<FileCase> table = {
      {"empty", "", {}, ""},
      {"comments and blank lines only", "# a comment\n\n   \n\t# another\n", {}, ""},
      {"blanks around key and value, CR LF, no last line end",
       " RUN_LIMIT =\t90 \r\n\tHOST_CALL=DB0VTR",
       {"RUN_LIMIT=90", "HOST_CALL=DB0VTR"},
       ""},
      {"every key", "HOST_CALL=DB0VTR\nPRIVILEGE=9\nRUN_LIMIT=86400\nWRITE_TIMEOUT=1\nIDLE_TIMEOUT=1\n"
       "SESSION_LIMIT=604800\nMAX_STARTS=100000\nSETTLE_TIME=0\nNOCALL=yes\nCALLER=DK9XY\nLOG=no\n"
       "LOG_WORDS=yes\n",
       {"HOST_CALL=DB0VTR", "PRIVILEGE=9", "RUN_LIMIT=86400", "WRITE_TIMEOUT=1", "IDLE_TIMEOUT=1",
        "SESSION_LIMIT=604800", "MAX_STARTS=100000", "SETTLE_TIME=0", "NOCALL=yes", "CALLER=DK9XY",
        "LOG=no", "LOG_WORDS=yes"},
       ""},
      {"a switch back to its default", "LOG=yes\nNOCALL=no\n", {}, ""},
      {"milliseconds of the settle time", "SETTLE_TIME=0.125\n", {"SETTLE_TIME=0.125"}, ""},
      {"leading zeros", "RUN_LIMIT=0090\n", {"RUN_LIMIT=90"}, ""},
      {"a value holding '='", "CALLER=A=B\n", {"CALLER=A=B"}, ""},
      {"a word of 32 bytes", "HOST_CALL=" + line('W', 32) + "\n", {"HOST_CALL=" + line('W', 32)}, ""},
      {"a line of 255 bytes", "#" + line('x', 254) + "\n", {}, ""},
      {"a file of 8192 bytes", "#" + line('x', 200) + "\n" + line('\n', 8192 - 202), {}, ""},

      {"an unknown key, named with its line", "# a\n\nHOSTCALL=DB0VTR\n", {},
       "/etc/vantor/vantor.conf, line 3: unknown key \"HOSTCALL\""},
      {"a key in small letters", "run_limit=5\n", {},
       "/etc/vantor/vantor.conf, line 1: unknown key \"run_limit\""},
      {"an option's name", "--run-limit=5\n", {},
       "/etc/vantor/vantor.conf, line 1: unknown key \"--run-limit\""},
      {"a key shown safely", "\x1b[2J\"=1\n", {},
       "/etc/vantor/vantor.conf, line 1: unknown key \"?[2J?\""},
      {"no '='", "RUN_LIMIT=5\nRUN_LIMIT\n", {}, "/etc/vantor/vantor.conf, line 2: not KEY=value"},
      {"a key set twice", "RUN_LIMIT=5\n#\nRUN_LIMIT=6\n", {},
       "/etc/vantor/vantor.conf, line 3: RUN_LIMIT is set on line 1 already"},
      {"a switch twice, once each way", "LOG=yes\nLOG=no\n", {},
       "/etc/vantor/vantor.conf, line 2: LOG is set on line 1 already"},
      {"zero seconds", "RUN_LIMIT=0\n", {},
       "/etc/vantor/vantor.conf, line 1: RUN_LIMIT needs whole seconds from 1 to 86400"},
      {"one second above the limit", "RUN_LIMIT=86401\n", {},
       "/etc/vantor/vantor.conf, line 1: RUN_LIMIT needs whole seconds from 1 to 86400"},
      {"ten digits", "SESSION_LIMIT=1234567890\n", {},
       "/etc/vantor/vantor.conf, line 1: SESSION_LIMIT needs whole seconds from 1 to 604800"},
      {"a sign", "WRITE_TIMEOUT=+5\n", {},
       "/etc/vantor/vantor.conf, line 1: WRITE_TIMEOUT needs whole seconds from 1 to 3600"},
      {"a unit", "IDLE_TIMEOUT=5s\n", {},
       "/etc/vantor/vantor.conf, line 1: IDLE_TIMEOUT needs whole seconds from 1 to 86400"},
      {"decimals where whole seconds go", "RUN_LIMIT=1.5\n", {},
       "/etc/vantor/vantor.conf, line 1: RUN_LIMIT needs whole seconds from 1 to 86400"},
      {"a count above its limit", "MAX_STARTS=100001\n", {},
       "/etc/vantor/vantor.conf, line 1: MAX_STARTS needs a whole number from 1 to 100000"},
      {"four decimals", "SETTLE_TIME=1.2345\n", {},
       "/etc/vantor/vantor.conf, line 1: SETTLE_TIME needs seconds from 0 to 60, with at most three "
       "decimals"},
      {"a millisecond above the settle limit", "SETTLE_TIME=60.001\n", {},
       "/etc/vantor/vantor.conf, line 1: SETTLE_TIME needs seconds from 0 to 60, with at most three "
       "decimals"},
      {"a point without decimals", "SETTLE_TIME=1.\n", {},
       "/etc/vantor/vantor.conf, line 1: SETTLE_TIME needs seconds from 0 to 60, with at most three "
       "decimals"},
      {"a switch neither yes nor no", "LOG=maybe\n", {}, "/etc/vantor/vantor.conf, line 1: LOG needs yes or no"},
      {"a switch in capitals", "NOCALL=YES\n", {}, "/etc/vantor/vantor.conf, line 1: NOCALL needs yes or no"},
      {"a word with a blank", "HOST_CALL=DB0 VTR\n", {},
       "/etc/vantor/vantor.conf, line 1: HOST_CALL needs one word of printable ASCII, at most 32 bytes"},
      {"an empty word", "PRIVILEGE=\n", {},
       "/etc/vantor/vantor.conf, line 1: PRIVILEGE needs one word of printable ASCII, at most 32 bytes"},
      {"a word of 33 bytes", "CALLER=" + line('W', 33) + "\n", {},
       "/etc/vantor/vantor.conf, line 1: CALLER needs one word of printable ASCII, at most 32 bytes"},
      {"a word with a byte above 126", "HOST_CALL=DB0\xc3\x84\n", {},
       "/etc/vantor/vantor.conf, line 1: HOST_CALL needs one word of printable ASCII, at most 32 bytes"},
      {"a line of 256 bytes", "RUN_LIMIT=5\n#" + line('x', 255) + "\n", {},
       "/etc/vantor/vantor.conf, line 2: longer than 255 bytes"},
      {"a NUL byte", std::string("RUN_LIMIT=5\0\n", 13), {},
       "/etc/vantor/vantor.conf, line 1: holds a NUL byte"},
      {"a bad line after good ones", "HOST_CALL=DB0VTR\nRUN_LIMIT=60\nPRIVILEGE=a b\n", {},
       "/etc/vantor/vantor.conf, line 3: PRIVILEGE needs one word of printable ASCII, at most 32 bytes"},
      {"the first of two bad lines", "X=1\nY=2\n", {}, "/etc/vantor/vantor.conf, line 1: unknown key \"X\""},
      {"a file of 8193 bytes", line('\n', 8193), {}, "/etc/vantor/vantor.conf: longer than 8192 bytes"},
  };
  return table;
}

TEST(SettingsFile, Table) {
  for (const FileCase& row : cases()) {
    // Adds the row's name to any failure below, since all rows share the same checks.
    SCOPED_TRACE(row.name);
    fuzz::FakePorts ports;
    ports.settingsPresent = true;
    ports.settingsFile = row.file;
    node::Settings settings = before();
    node::SettingsText text;
    // Starts empty so that it can be printed even if nothing is written to it. The longest reason
    // in the table is 100 characters, so none is cut here.
    char reason[400] = "";
    bool accepted = node::readSettingsFile(ports, kPath, text, settings, reason, sizeof reason);
    if (!row.refusal.empty()) {
      EXPECT_FALSE(accepted);
      EXPECT_EQ(std::string(reason), row.refusal);
      // The row with a bad third line shows why this matters: its HOST_CALL and RUN_LIMIT=60 are
      // good and differ from before(), so settings applied line by line would be caught here.
      EXPECT_TRUE(node::sameValues(settings, before())) << "a refused file changed the settings";
      continue;
    }
    EXPECT_TRUE(accepted) << reason;
    // After a wrong refusal the checks below would only repeat the same failure for each key.
    if (!accepted) continue;
    // Built by a second route, from the same start but one setting at a time, to be compared as a
    // whole at the end.
    node::Settings expected = before();
    // Must stay a reference: expected keeps pointers into this text, and a copy would be gone
    // after each pass of the loop.
    for (const std::string& change : row.changed) {
      // Splits at the first '=', so that "CALLER=A=B" gives the key CALLER and the value "A=B".
      size_t equals = change.find('=');
      std::string key = change.substr(0, equals);
      EXPECT_EQ(valueOf(settings, key), change.substr(equals + 1)) << key;
      // The table's texts outlive expected, which points into them.
      EXPECT_EQ(node::applyFileSetting(expected, key.c_str(), change.c_str() + equals + 1),
                node::SettingError::kNone)
          << key;
    }
    // The loop looks only at the keys the row lists; this also catches a change to a key it does
    // not list.
    EXPECT_TRUE(node::sameValues(settings, expected)) << "a key not in the file changed";
  }
}

// The states of a file that is not read, each with its line.
class FileStatePorts : public fuzz::FakePorts {
 public:
  node::FileRead answer;
  std::string askedFor;
  // Leaves the buffer alone and returns the prepared answer, so the outcome rests on the state and
  // error number only. The path is copied to be checked after the call.
  node::FileRead readFile(const char* path, char*, size_t) override {
    askedFor = path;
    return answer;
  }
};

// A missing file counts as accepted and leaves the settings as they were; the other states are
// refused, each with its own reason.
TEST(SettingsFile, FilesThatAreNotRead) {
  struct StateCase {
    node::FileState state;
    int error;
    const char* path;
    bool accepted;
    const char* reason;
  };
  // The last path holds an escape and a bell byte, which the reason must show as '?'. The too
  // large state gives the same line as the table's file of 8193 bytes.
  const StateCase states[] = {
      {node::FileState::kMissing, ENOENT, kPath, true, ""},
      {node::FileState::kNotRegular, 0, kPath, false, "/etc/vantor/vantor.conf: not a regular file"},
      {node::FileState::kTooLarge, 0, kPath, false, "/etc/vantor/vantor.conf: longer than 8192 bytes"},
      {node::FileState::kFailed, EACCES, kPath, false,
       "cannot read /etc/vantor/vantor.conf: Permission denied"},
      {node::FileState::kFailed, EISDIR, "/tmp/\x1b]0;x\a.conf", false,
       "cannot read /tmp/?]0;x?.conf: Is a directory"},
  };
  for (const StateCase& state : states) {
    // The reason serves as the row's name; it is empty for the missing file.
    SCOPED_TRACE(state.reason);
    FileStatePorts ports;
    ports.answer.state = state.state;
    ports.answer.error = state.error;
    node::Settings settings = before();
    node::SettingsText text;
    char reason[400] = "";
    EXPECT_EQ(node::readSettingsFile(ports, state.path, text, settings, reason, sizeof reason),
              state.accepted);
    // The path must reach the port byte for byte, control bytes included; only the reason shows
    // them replaced.
    EXPECT_EQ(ports.askedFor, state.path);
    if (!state.accepted) {
      EXPECT_STREQ(reason, state.reason);
    }
    // Checked for accepted and refused rows alike, as no file was read in either case.
    EXPECT_TRUE(node::sameValues(settings, before()));
  }
}

TEST(SettingsFile, TheReasonIsCutToItsBuffer) {
  fuzz::FakePorts ports;
  ports.settingsPresent = true;
  // The full reason would be 55 characters long, far more than the buffer below takes.
  ports.settingsFile = "HOSTCALL=1\n";
  node::Settings settings;
  node::SettingsText text;
  // Room for 20 characters and the closing NUL. It is left unset on purpose of the check: the end
  // of the string has to come from readSettingsFile, and "/etc/vantor/vantor.c" is exactly 20
  // characters.
  char reason[21];
  EXPECT_FALSE(node::readSettingsFile(ports, kPath, text, settings, reason, sizeof reason));
  EXPECT_STREQ(reason, "/etc/vantor/vantor.c");
}

}  // namespace
