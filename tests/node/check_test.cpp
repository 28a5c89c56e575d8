// vantor-node check in-process, against a station in memory: the ports'
// files and a survey of paths held in tables. Each case changes the
// station that is set up and names the problem lines it must print, in
// order, and the exit code.
#include "node/check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz/node_fake_ports.h"
#include "node/adapter.h"

namespace {

// Runs the adapter's check mode against a station made of maps. For each case setUp builds a
// station without problems, the case's function changes one thing, and the test then copies the
// FBB links under a second root and calls runAdapter. The output is split into lines, and those
// that report a problem are compared with the table. The change has to come before the copying and
// before argv is built, since both take over what it altered.
const char kSettings[] = "/etc/vantor/vantor.conf";

// The files the ports read, by path; anything else is missing.
class StationPorts : public fuzz::FakePorts {
 public:
  // The content is held as raw bytes, line ends included.
  std::map<std::string, std::string> files;
  // Permission bits for the paths that differ from the usual; a path without an entry counts as
  // 0644.
  std::map<std::string, unsigned> modes;
  // Plays the three outcomes a caller must tell apart: missing, too large and read. The content is
  // copied only in the last case.
  node::FileRead readFile(const char* path, char* buffer, size_t capacity) override {
    node::FileRead read;
    auto file = files.find(path);
    if (file == files.end()) {
      read.state = node::FileState::kMissing;
      return read;
    }
    // Asks count first, because operator[] alone would insert a mode of 0 for an unlisted path.
    // The mode is set before the size test, so a file that is too large reports it too.
    read.mode = modes.count(path) != 0 ? modes[path] : 0644;
    // The content must be smaller than the buffer: 100 bytes do not fit a capacity of 100. No
    // terminator is written, so count alone tells where the content ends.
    if (file->second.size() >= capacity) {
      read.state = node::FileState::kTooLarge;
      return read;
    }
    std::memcpy(buffer, file->second.data(), file->second.size());
    read.state = node::FileState::kRead;
    read.count = file->second.size();
    return read;
  }
};

// The three maps are independent of each other: a name in a folder or the target of a link has
// facts only if paths lists it as well.
class StationSurvey : public node::Survey {
 public:
  std::map<std::string, node::PathFacts> paths;
  std::map<std::string, std::vector<std::string>> folders;
  std::map<std::string, std::string> links;  // path -> real path
  // An unlisted path yields default facts, which is how a case makes a file that is not there.
  node::PathFacts examine(const char* path) override {
    auto found = paths.find(path);
    return found != paths.end() ? found->second : node::PathFacts();
  }
  // False means that the folder cannot be listed; an empty folder returns true without a visit.
  // The visitor gets bare names in the order of the table.
  bool listFolder(const char* path, node::FolderVisitor& visitor) override {
    auto found = folders.find(path);
    if (found == folders.end()) return false;
    for (const std::string& name : found->second) visitor.visit(name.c_str());
    return true;
  }
  // A link gives its target, any other path gives itself, provided that paths knows it. One lookup
  // is made, so a link to a link is not followed further.
  bool realPath(const char* path, char* out, size_t capacity) override {
    auto found = links.find(path);
    std::string real = found != links.end() ? found->second : path;
    if (found == links.end() && paths.count(path) == 0) return false;
    // Leaves room for the terminator: a path of 10 characters needs a capacity of 11.
    if (real.size() >= capacity) return false;
    std::memcpy(out, real.c_str(), real.size() + 1);
    return true;
  }
};

// For a folder, runnable stands for the right to search it, so false makes a folder that cannot be
// used although readable stays true.
node::PathFacts facts(node::PathKind kind, bool runnable = true) {
  node::PathFacts result;
  result.kind = kind;
  result.readable = true;
  result.runnable = runnable;
  return result;
}

// The station that is set up: the settings file, config.run beside RUN's
// real file, one program of RUN's, and FBB's three links.
void setUp(StationPorts& ports, StationSurvey& survey) {
  // The host call here and the closing line of config.run agree.
  ports.files[kSettings] = "HOST_CALL=DB0VTR\n";
  ports.files["/fuzz/lib/config.run"] = "/srv/programs\r\n73 de DB0VTR\r\n";
  // The link leads from bin to lib, so config.run is found only by way of RUN's real path.
  survey.links["/fuzz/bin/RUN"] = "/fuzz/lib/RUN";
  // The same target as FBB's links below, which is how they can be recognised as starting this
  // very program.
  survey.links["/proc/self/exe"] = "/fuzz/bin/vantor-node";
  survey.paths["/srv/programs"] = facts(node::PathKind::kFolder);
  // readme.txt has no facts in paths, yet the unchanged station must pass: it is not judged as a
  // program.
  survey.folders["/srv/programs"] = {"news.exe", "readme.txt"};
  survey.paths["/srv/programs/news.exe"] = facts(node::PathKind::kFile);
  survey.paths["/pg"] = facts(node::PathKind::kFolder);
  for (const char* name : {"/pg/dipol", "/pg/kreis", "/pg/run"}) {
    survey.links[name] = "/fuzz/bin/vantor-node";
  }
}

struct CheckCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything. They get
  // references and change the station and the command line in place.
  void (*change)(StationPorts&, StationSurvey&, std::vector<std::string>& argv);
  int exitCode;
  // The whole text of each line without its CR LF, in the order of printing.
  std::vector<std::string> problems;
};

const std::vector<CheckCase>& cases() {
  static const std::vector<CheckCase> table = {
      {"set up", [](StationPorts&, StationSurvey&, std::vector<std::string>&) {}, 0, {}},
      {"the placeholder from the option",
       [](StationPorts&, StationSurvey&, std::vector<std::string>& argv) {
         // Position 1 is right after the program's name, so the option comes before the mode word
         // check.
         argv.insert(argv.begin() + 1, "--host-call=N0CALL");
       },
       78,
       {"problem: --host-call is N0CALL, the placeholder: give the station's call sign"}},
      {"a settings file of another user",
       [](StationPorts& ports, StationSurvey&, std::vector<std::string>&) { ports.user = 1000; },
       0,
       {}},
      {"a settings file others may write",
       [](StationPorts& ports, StationSurvey&, std::vector<std::string>&) {
         // The 2 in the last digit lets others write. The file is then left out as a whole, so its
         // host call is lost and a second problem follows.
         ports.modes[kSettings] = 0602;
       },
       78,
       {"problem: /etc/vantor/vantor.conf: writable by group or others (mode 0602); chmod go-w it "
        "(the "
        "settings below leave the file out)",
        "problem: /etc/vantor/vantor.conf: no HOST_CALL, so it is N0CALL, the default, and nothing "
        "starts: add HOST_CALL=the station's call sign"}},
      {"config.run: an empty first line and a closing line of the placeholder's",
       [](StationPorts& ports, StationSurvey&, std::vector<std::string>&) {
         ports.files["/fuzz/lib/config.run"] = "\r\n73 de n0call\x1a/srv\r\n";
       },
       78,
       {"problem: /fuzz/lib/config.run, line 2: still holds N0CALL, the placeholder: write 73 de "
        "DB0VTR",
        "problem: /fuzz/lib/config.run, line 1: empty; it names the folder of RUN's programs"}},
      {"RUN's folder cannot be read",
       [](StationPorts&, StationSurvey& survey, std::vector<std::string>&) {
         survey.paths["/srv/programs"] = facts(node::PathKind::kFolder, false);
       },
       78,
       {"problem: /fuzz/lib/config.run, line 1: the folder /srv/programs cannot be read"}},
      {"a program name shown safely",
       [](StationPorts&, StationSurvey& survey, std::vector<std::string>&) {
         // The name gets no facts, so it is reported as not runnable, with its escape byte shown
         // as a question mark.
         survey.folders["/srv/programs"].push_back("\x1b[2J.exe");
       },
       78,
       {"problem: /srv/programs/?[2J.exe: not a runnable file"}},
      {"an FBB link to another program",
       [](StationPorts&, StationSurvey& survey, std::vector<std::string>&) {
         // One wrong link is enough, although the other two still lead to vantor-node.
         survey.links["/pg/run"] = "/usr/bin/true";
       },
       78,
       {"problem: no node program starts vantor-node yet: add the lines above"}},
  };
  return table;
}

TEST(Check, Table) {
  for (const CheckCase& row : cases()) {
    SCOPED_TRACE(row.name);
    StationPorts ports;
    StationSurvey survey;
    setUp(ports, survey);
    ports.environmentPairs = {{"VANTOR_CHECK_ROOT", "/none"},
                              {"VANTOR_CHECK_EXAMPLES", "/examples"}};
    // The mode word stays last, so that a case can put options before it.
    std::vector<std::string> words = {"vantor-node", "--settings", kSettings, "check"};
    row.change(ports, survey, words);
    // Of the node programs only FBB is installed, its folder under the root.
    survey.paths["/none/pg"] = survey.paths["/pg"];
    // Copied after the change, so a link that a case has bent is bent under the root as well.
    for (const char* name : {"/pg/dipol", "/pg/kreis", "/pg/run"}) {
      survey.links[std::string("/none") + name] = survey.links[name];
    }
    std::vector<char*> argv;
    // Taken only after the change, because inserting a word may move the strings.
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    node::Settings settings;
    const node::CheckPlaces places = {survey, "/examples", "/pg"};
    int code = node::runAdapter(static_cast<int>(words.size()), argv.data(), fuzz::fuzzPrograms(),
                                "vantor-node 0", kSettings, settings, ports, &places);
    EXPECT_EQ(code, row.exitCode) << ports.output;
    std::vector<std::string> problems;
    size_t start = 0;
    // Each step skips the two bytes of CR LF. Text after the last line end would not be looked at
    // here, but the comparison of the ending below would catch it.
    for (size_t end; (end = ports.output.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
      std::string line = ports.output.substr(start, end - start);
      // With position 0, rfind tests only whether the line begins with the word and does not
      // search the rest.
      if (line.rfind("problem: ", 0) == 0) problems.push_back(line);
    }
    EXPECT_EQ(problems, row.problems) << ports.output;
    EXPECT_TRUE(ports.starts.empty()) << "the check started a program";
    // The count comes from the lines actually printed, so the summary must agree with them even if
    // the list itself is wrong.
    const std::string last = row.exitCode == 0 ? "all is well\r\n"
                             : problems.size() == 1
                                 ? "1 problem\r\n"
                                 : std::to_string(problems.size()) + " problems\r\n";
    EXPECT_EQ(ports.output.substr(ports.output.size() - last.size()), last);
  }
}

}  // namespace
