// vantor-node's way in as a table: the command line, the environment and
// the settings file of a run, then its exit code, every byte it wrote and
// the start it made. The rows show the order of precedence (options over
// the environment over the file over the defaults) and each refusal.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fuzz/node_fake_ports.h"
#include "node/adapter.h"
#include "node/settings.h"

namespace {

// Drives node::runAdapter in-process, without a real file, environment or program start. Each
// table row supplies the command line, the environment and the settings text. The test loads them
// into a fuzz::FakePorts, calls the adapter, then compares the exit code with what the fake
// recorded as output and starts. A second test compares the whole help text. Every run gets its
// own ports and settings, so the rows do not depend on their order.
const char kPath[] = "/etc/vantor/vantor.conf";
// Handed to runAdapter as finished text: the --version row expects exactly these words followed by
// CR LF, so a change here must be made in that row too.
const char kVersion[] = "vantor-node (Vantor tools) 9.8.7";

// One run of the adapter: argv, environment and file go in, the last three fields are what must
// come out.
struct AdapterRun {
  const char* name;
  // Word 0 matters as well: a path ending in dipol, kreis or run selects the FBB form, while
  // vantor-node expects options and a mode.
  std::vector<std::string> argv;
  std::vector<std::pair<std::string, std::string>> environment;
  const char* file;  // nullptr: no settings file
  // The rows expect 2 for a refused command line or environment value, 78 for a bad settings file
  // or the placeholder call, and 127 for a program not on offer. In the FBB form the refusals end
  // with 0 as well.
  int exitCode;
  std::string output;
  // The last three words are the trailer: privilege, host call, caller. "Dipol 3.75 2.4 3 DB0VTR
  // DL1ABC" is Dipol with the user's words 3.75 and 2.4, privilege 3, host call DB0VTR and caller
  // DL1ABC.
  std::string start;  // "PROGRAM ARGUMENTS..." or "" for none
};

// Sets the host call alone, which is enough to get past the placeholder. The privilege stays at
// its default, so starts from this file show 7 before the host call unless something overrides it.
const char kGood[] = "HOST_CALL=DB0VTR\n";

// The table is built on the first call and lives until the program ends, so the reference stays
// valid. The precedence rows reuse one file with privilege 3: the environment raises it to 5, and
// the option to 9 while the environment still says 5. Precedence does not excuse a bad file: an
// empty HOST_CALL line ends with 78 even though --host-call gives a good one.
const std::vector<AdapterRun>& runs() {
  static const std::vector<AdapterRun> table = {
      // Precedence, seen in the trailer's privilege and host call.
      {"the file over the defaults", {"vantor-node", "call", "Dipol", "DL1ABC", "3.75", "2.4"}, {},
       "HOST_CALL=DB0VTR\nPRIVILEGE=3\n", 0, "", "Dipol 3.75 2.4 3 DB0VTR DL1ABC"},
      {"the environment over the file", {"vantor-node", "call", "Dipol", "DL1ABC", "3.75"},
       {{"VANTOR_PRIVILEGE", "5"}, {"VANTOR_HOST_CALL", "DK0ENV"}}, "HOST_CALL=DB0VTR\nPRIVILEGE=3\n", 0, "",
       "Dipol 3.75 5 DK0ENV DL1ABC"},
      {"the options over the environment",
       {"vantor-node", "--privilege", "9", "--host-call=DM0OPT", "call", "Dipol", "DL1ABC", "3.75"},
       {{"VANTOR_PRIVILEGE", "5"}, {"VANTOR_HOST_CALL", "DK0ENV"}}, "HOST_CALL=DB0VTR\nPRIVILEGE=3\n", 0, "",
       "Dipol 3.75 9 DM0OPT DL1ABC"},
      {"the defaults without a file", {"vantor-node", "--host-call", "DB0VTR", "call", "kreis", "DL1ABC"}, {},
       nullptr, 0, "", "Kreis 7 DB0VTR DL1ABC"},
      {"the options name another file",
       {"vantor-node", "--settings", "/tmp/other.conf", "call", "RUN", "DL1ABC", "Dipol"}, {}, kGood, 0, "",
       "RUN Dipol 7 DB0VTR DL1ABC"},
      {"empty words vanish, blanks split",
       {"vantor-node", "call", "Dipol", "DL1ABC", "", "3.75 2.4", "\t"}, {}, kGood, 0, "",
       "Dipol 3.75 2.4 7 DB0VTR DL1ABC"},
      {"the FBB form, by the name it was started under",
       {"/var/lib/fbb/pg/dipol", "DL1ABC", "1", "0", "17", "3.75", "2.4"}, {}, kGood, 0, "",
       "Dipol 3.75 2.4 7 DB0VTR DL1ABC"},
      {"the FBB form takes its trailer from the environment",
       {"/var/lib/fbb/pg/KREIS", "DL1ABC", "1", "0", "17"}, {{"VANTOR_HOST_CALL", "DK0ENV"}}, kGood, 0, "",
       "Kreis 7 DK0ENV DL1ABC"},
      {"check after a program's name is the FBB form's caller: no caller sees the check",
       {"/var/lib/fbb/pg/dipol", "check", "1", "0", "17"}, {}, kGood, 0, "", "Dipol 7 DB0VTR check"},
      {"check with more words", {"vantor-node", "check", "now"}, {}, kGood, 2,
       "vantor-node: check takes no further arguments (see --help)\r\n", ""},
      {"a mode word after a program's name", {"/var/lib/fbb/pg/dipol", "call", "RUN", "DL1ABC"}, {}, kGood,
       0, "", "RUN 7 DB0VTR DL1ABC"},

      // Refusals of the command line and the environment, before the file.
      {"an unknown option", {"vantor-node", "--bogus", "call", "Dipol", "X"}, {}, kGood, 2,
       "vantor-node: unknown option --bogus (see --help)\r\n", ""},
      {"an unknown option shown safely", {"vantor-node", "--\x1b[2J\xff", "call", "Dipol", "X"}, {}, kGood, 2,
       "vantor-node: unknown option --?[2J? (see --help)\r\n", ""},
      {"an option without its value", {"vantor-node", "--run-limit"}, {}, kGood, 2,
       "vantor-node: option --run-limit needs a value\r\n", ""},
      {"a switch given a value", {"vantor-node", "--no-log=yes", "call", "Dipol", "X"}, {}, kGood, 2,
       "vantor-node: option --no-log takes no value\r\n", ""},
      {"a value out of range", {"vantor-node", "--run-limit=0", "call", "Dipol", "X"}, {}, kGood, 2,
       "vantor-node: option --run-limit needs whole seconds from 1 to 86400\r\n", ""},
      {"a trailer word of two words", {"vantor-node", "--privilege", "a b", "call", "Dipol", "X"}, {}, kGood,
       2, "vantor-node: option --privilege needs one word of printable ASCII, at most 32 bytes\r\n", ""},
      {"--settings without a file name", {"vantor-node", "--settings=", "call", "Dipol", "X"}, {}, kGood, 2,
       "vantor-node: option --settings needs a file name\r\n", ""},
      {"a session option in the call form", {"vantor-node", "--caller=DK9XY", "call", "Dipol", "DL1ABC"}, {},
       kGood, 2, "vantor-node: --caller is an option of the session mode only\r\n", ""},
      {"the environment's host call of two words", {"vantor-node", "call", "Dipol", "DL1ABC"},
       {{"VANTOR_HOST_CALL", "DB0 VTR"}}, kGood, 2,
       "vantor-node: VANTOR_HOST_CALL needs one word of printable ASCII, at most 32 bytes\r\n", ""},
      {"no mode", {"vantor-node"}, {}, kGood, 2,
       "vantor-node: no mode given: call, session, agw or check (see --help)\r\n", ""},
      {"an unknown mode shown safely", {"vantor-node", "ca\x1bll"}, {}, kGood, 2,
       "vantor-node: unknown mode \"ca?ll\": call, session, agw or check (see --help)\r\n", ""},
      {"a session with more words", {"vantor-node", "session", "now"}, {}, kGood, 2,
       "vantor-node: session takes no further arguments (see --help)\r\n", ""},
      {"a call without its caller", {"vantor-node", "call", "Dipol"}, {}, kGood, 2,
       "vantor-node: call needs PROGRAM and CALLER (see --help)\r\n", ""},
      {"a program not on offer", {"vantor-node", "call", "sh\x07", "DL1ABC"}, {}, kGood, 127,
       "vantor-node: no program \"sh?\"; programs: Dipol, Kreis, RUN\r\n", ""},
      {"a caller of two words", {"vantor-node", "call", "Dipol", "DL1 ABC"}, {}, kGood, 2,
       "vantor-node: the caller is not one word of printable ASCII; nothing started.\r\n", ""},
      {"the FBB form without its four arguments", {"/var/lib/fbb/pg/run", "DL1ABC", "1"}, {}, kGood, 0,
       "vantor-node: as the FBB PG program run it needs call sign, level, flags and record number; "
       "nothing started.\r\n",
       ""},
      {"the FBB form with a caller of two words", {"/var/lib/fbb/pg/run", "DL1 ABC", "1", "0", "17"}, {},
       kGood, 0, "vantor-node: the call sign is not one word of printable ASCII; nothing started.\r\n", ""},

      // Refusals of the settings file and the placeholder call.
      {"a bad line of the file", {"vantor-node", "call", "Dipol", "DL1ABC"}, {}, "HOST_CALL=DB0VTR\nX=1\n", 78,
       "vantor-node: /etc/vantor/vantor.conf, line 2: unknown key \"X\"; nothing started.\r\n", ""},
      {"a bad file in the FBB form ends with 0", {"/var/lib/fbb/pg/dipol", "DL1ABC", "1", "0", "17"}, {},
       "RUN_LIMIT=0\n", 0,
       "vantor-node: /etc/vantor/vantor.conf, line 1: RUN_LIMIT needs whole seconds from 1 to 86400; "
       "nothing started.\r\n",
       ""},
      {"a bad file refuses also what the options would mend",
       {"vantor-node", "--host-call", "DB0VTR", "call", "Dipol", "DL1ABC"}, {}, "HOST_CALL=\n", 78,
       "vantor-node: /etc/vantor/vantor.conf, line 1: HOST_CALL needs one word of printable ASCII, at most "
       "32 bytes; nothing started.\r\n",
       ""},
      {"the placeholder, in any case", {"vantor-node", "call", "Dipol", "DL1ABC"}, {}, "HOST_CALL=n0Call\n", 78,
       "vantor-node: this station is not set up yet; nothing started.\r\n", ""},
      {"the placeholder as the default", {"vantor-node", "--settings", "/tmp/\x01.conf", "call", "Dipol", "X"},
       {}, nullptr, 78,
       "vantor-node: this station is not set up yet; nothing started.\r\n", ""},
      {"the placeholder from the environment", {"vantor-node", "call", "Dipol", "DL1ABC"},
       {{"VANTOR_HOST_CALL", "N0CALL"}}, kGood, 78,
       "vantor-node: this station is not set up yet; nothing started.\r\n", ""},

      {"--version starts nothing", {"vantor-node", "--caller", "DK9XY", "--version", "call", "Dipol", "X"}, {},
       kGood, 0, "vantor-node (Vantor tools) 9.8.7\r\n", ""},
  };
  return table;
}

// The checks are EXPECT and not ASSERT, so a failing row still reports its other results and the
// rows after it still run.
TEST(Adapter, Table) {
  for (const AdapterRun& run : runs()) {
    SCOPED_TRACE(run.name);
    // A copy, because argv takes pointers to writable characters and the row is const. It must
    // outlive the call to runAdapter.
    std::vector<std::string> words = run.argv;
    std::vector<char*> argv;
    // The pointers lead into the strings' own storage, so words must not grow or change from here
    // on. An empty word works too: its first character is the terminating zero.
    for (std::string& word : words) argv.push_back(&word[0]);
    // The closing null follows the convention for argv and is not counted: runAdapter gets
    // words.size(), not argv.size().
    argv.push_back(nullptr);
    // Fresh for each row, since output and starts are compared whole and leftovers from the row
    // before would fail it.
    fuzz::FakePorts ports;
    node::Settings settings;
    // The fake gets the address of the same object that runAdapter receives below, so both look at
    // one set of settings.
    ports.settings = &settings;
    ports.environmentPairs = run.environment;
    // Presence travels apart from the text, so a missing file and an empty one stay different
    // cases. The text is assigned only if the row has one, because a null pointer is no text.
    ports.settingsPresent = run.file != nullptr;
    if (run.file != nullptr) ports.settingsFile = run.file;
    // The programs on offer are Dipol, Kreis and RUN, as the refusal with code 127 lists them. The
    // path is the default settings file, which the messages about bad lines name.
    int code = node::runAdapter(static_cast<int>(words.size()), argv.data(), fuzz::fuzzPrograms(), kVersion,
                                kPath, settings, ports);
    EXPECT_EQ(code, run.exitCode);
    // The whole output is compared, so a row that starts a program also proves that the adapter
    // itself added no line.
    EXPECT_EQ(ports.output, run.output);
    std::vector<std::string> started;
    // Joins program and line with one blank to match the form of the row's start field.
    for (const fuzz::RecordedStart& start : ports.starts) started.push_back(start.program + " " + start.line);
    std::vector<std::string> expected;
    // An empty start leaves the list empty, so the comparison below then demands that nothing was
    // started. In the other rows it demands exactly one start, and a second one would fail.
    if (!run.start.empty()) expected.push_back(run.start);
    EXPECT_EQ(started, expected);
  }
}

// --help, byte for byte: its option lines come from the settings table.
const char kHelp[] =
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
    "options:\r\n"
    "  --settings FILE        the settings file (default /etc/vantor/vantor.conf)\r\n"
    "  --privilege WORD       trailer word 1 (default 7)\r\n"
    "  --host-call WORD       trailer word 2 (default N0CALL: starts nothing)\r\n"
    "  --run-limit SECS       stop a program after SECS (default 60)\r\n"
    "  --write-timeout SECS   give up a line the caller does not take (default 60)\r\n"
    "  --no-log               no line to the system log\r\n"
    "  --log-words            log the user's words too\r\n"
    "  --help                 this text\r\n"
    "  --version              the release of the Vantor tools\r\n"
    "session only:\r\n"
    "  --nocall               no call-sign line comes first\r\n"
    "  --caller WORD          with --nocall: trailer word 3 (default NOCALL)\r\n"
    "  --idle-timeout SECS    end after SECS without a whole line (default 300)\r\n"
    "  --session-limit SECS   end after SECS in all (default 1800)\r\n"
    "  --max-starts N         end after N programs (default 100)\r\n"
    "  --settle-time SECS     linger at the end for the node (default 1.5; 0: none)\r\n"
    "  --agw HOST:PORT        agw: direwolf's AGW port (default 127.0.0.1:8000)\r\n"
    "  --agw-remote           agw: allow a port beyond loopback\r\n"
    "  --paclen N             agw: at most N bytes a frame (default 256)\r\n"
    "  --agw-calls CALLS      agw: more calls to answer (default none)\r\n";

// The help must win over what stands around it: call lacks its PROGRAM and CALLER, yet no refusal
// appears. The limit of 5 given before --help must not show either, as the text still names the
// default of 60.
TEST(Adapter, Help) {
  // Strings and not literals, because argv needs writable characters. The count of 4 passed below
  // leaves out the closing null.
  std::string words[] = {"vantor-node", "--run-limit=5", "--help", "call"};
  char* argv[] = {&words[0][0], &words[1][0], &words[2][0], &words[3][0], nullptr};
  fuzz::FakePorts ports;
  node::Settings settings;
  EXPECT_EQ(node::runAdapter(4, argv, fuzz::fuzzPrograms(), kVersion, kPath, settings, ports), 0);
  EXPECT_EQ(ports.output, kHelp);
  EXPECT_TRUE(ports.starts.empty());
}

}  // namespace
