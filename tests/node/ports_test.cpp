// Ports that leave out any one member cannot be made: every member of
// node::Ports is pure, so a fake that forgets one fails to build instead
// of doing nothing at run time. Checked by the compiler, member by member.
#include <gtest/gtest.h>

#include <type_traits>

#include "node/ports.h"

namespace {

using namespace node;

// Builds one struct that implements all of node::Ports and ten that each lack one member, and has
// the compiler tell which of them are abstract. Each macro holds one overriding member with a
// fixed answer, and a struct is made by listing the macros it takes. The only part that runs is
// the test at the end, which sends a line through the interface to the complete struct.
#define WRITE_LINE \
  Sent writeLine(const char*, size_t) override { return Sent::kDone; }
#define WRITE_TEXT \
  Sent writeText(const char*, size_t) override { return Sent::kDone; }
#define READ \
  Reception read(unsigned char*, size_t, int64_t) override { return Reception(); }
#define NOW \
  int64_t now() override { return 0; }
#define LOCATE \
  Found locate(const char*, char*, size_t) override { return Found::kNoFolder; }
#define RUN \
  RunEnd run(const RunOrder&) override { return RunEnd(); }
#define LOG \
  void log(bool, const char*) override {}
#define ENVIRONMENT \
  const char* environment(const char*) override { return nullptr; }
#define READ_FILE \
  FileRead readFile(const char*, char*, size_t) override { return FileRead(); }
#define FINISH \
  void finish(Ending) override {}

// The control for the structs below, each of which is this list less the member in its name. A
// pure member added to Ports needs a macro here and in the other lists, and a struct that leaves
// it out.
struct Complete : Ports { WRITE_LINE WRITE_TEXT READ NOW LOCATE RUN LOG ENVIRONMENT READ_FILE FINISH };
struct NoWriteLine : Ports { WRITE_TEXT READ NOW LOCATE RUN LOG ENVIRONMENT READ_FILE FINISH };
struct NoWriteText : Ports { WRITE_LINE READ NOW LOCATE RUN LOG ENVIRONMENT READ_FILE FINISH };
struct NoRead : Ports { WRITE_LINE WRITE_TEXT NOW LOCATE RUN LOG ENVIRONMENT READ_FILE FINISH };
struct NoNow : Ports { WRITE_LINE WRITE_TEXT READ LOCATE RUN LOG ENVIRONMENT READ_FILE FINISH };
struct NoLocate : Ports { WRITE_LINE WRITE_TEXT READ NOW RUN LOG ENVIRONMENT READ_FILE FINISH };
struct NoRun : Ports { WRITE_LINE WRITE_TEXT READ NOW LOCATE LOG ENVIRONMENT READ_FILE FINISH };
struct NoLog : Ports { WRITE_LINE WRITE_TEXT READ NOW LOCATE RUN ENVIRONMENT READ_FILE FINISH };
struct NoEnvironment : Ports { WRITE_LINE WRITE_TEXT READ NOW LOCATE RUN LOG READ_FILE FINISH };
struct NoReadFile : Ports { WRITE_LINE WRITE_TEXT READ NOW LOCATE RUN LOG ENVIRONMENT FINISH };
struct NoFinish : Ports { WRITE_LINE WRITE_TEXT READ NOW LOCATE RUN LOG ENVIRONMENT READ_FILE };

// Were Complete abstract as well, the structs below would be abstract for some other reason and
// prove nothing about the member they lack.
static_assert(!std::is_abstract<Complete>::value, "ports with every member can be made");
// If a member of Ports stopped being pure, the struct without it could be made and this whole
// condition would turn false.
static_assert(std::is_abstract<NoWriteLine>::value && std::is_abstract<NoWriteText>::value &&
                  std::is_abstract<NoRead>::value && std::is_abstract<NoNow>::value &&
                  std::is_abstract<NoLocate>::value && std::is_abstract<NoRun>::value &&
                  std::is_abstract<NoLog>::value && std::is_abstract<NoEnvironment>::value &&
                  std::is_abstract<NoReadFile>::value && std::is_abstract<NoFinish>::value,
              "ports without one of the members cannot be made");
// Nothing deletes ports through the interface.
static_assert(!std::is_destructible<Ports>::value, "the interface's destructor is not public");

TEST(Ports, CompleteOnesWorkThroughTheInterface) {
  Complete complete;
  Ports& ports = complete;
  // Both write stubs answer kDone, so success is expected here.
  EXPECT_TRUE(say(ports, "a line"));
  EXPECT_EQ(sayLine(ports, "a line"), Sent::kDone);
}

}  // namespace
