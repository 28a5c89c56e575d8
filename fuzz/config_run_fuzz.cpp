// Fuzz target of the launcher's CONFIG.RUN reader. The reader runs on an
// in-memory platform: word 0, the file's bytes, how many bytes each read
// hands over, and a failing open, read or close all come from the input, and
// the stops come back here instead of ending the process. The two values, the
// path opened and the output are checked against an independent reading of
// the file rules.
//
// Input: flags, word 0 length, failing read number, read error, close error,
// then word 0 and the file. Flags: bit 0 MS-DOS paths ("\" and ":", a 67-byte
// directory part) instead of POSIX ones; bit 1 the open fails; bit 2 a read
// fails; bit 3 the close fails; bits 4 to 7 the most bytes one read hands
// over (0: as many as asked for).
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/console.h"
#include "fuzz/fuzz_check.h"
#include "launcher/config.h"
#include "platform/platform.h"
#include "tests/support/text_string.h"
using namespace launcher;

namespace {

struct FakeWorld {
  bool dosPaths;
  std::string programPath;
  std::string file;
  bool openFails;
  bool readFails;
  unsigned readFailsAt;
  uint16_t readError;
  bool closeFails;
  uint16_t closeError;
  unsigned readCap;
  // The reader needs the file's bytes up to here (exclusive) and no further:
  // to the end of line 2's line end, to the Ctrl-Z that ends the file early,
  // or (SIZE_MAX) to its physical end.
  size_t lastNeeded;

  // What the reader did.
  std::string openedPath;
  unsigned opens, reads, closes;
  bool readFailed;
  size_t delivered;
  std::string output;
};

FakeWorld world;
std::jmp_buf stopped;
int exitCode;

const platform::FileHandle kHandle = 5;

}  // namespace

namespace platform {

uint32_t tailPieceCount() { return 0; }
Bytes tailPiece(uint32_t) { return Bytes{nullptr, 0}; }

uint16_t programPath(unsigned char* buffer, uint16_t capacity, uint16_t offset) {
  if (offset >= world.programPath.size()) return 0;
  size_t length = world.programPath.size() - offset;
  if (length > capacity) length = capacity;
  std::memcpy(buffer, world.programPath.data() + offset, length);
  return static_cast<uint16_t>(length);
}

bool missingProgramPathMeansCurrentDirectory() { return world.dosPaths; }

void takeOverInterrupts(InterruptHandler, TrapStop) {}
void giveBackInterrupts() {}
void exchangeInterruptVectors() {}

void endProcess(uint8_t code) {
  exitCode = code;
  std::longjmp(stopped, 1);
}

bool outputIsDevice() { return false; }

WriteResult writeOutput(const unsigned char* bytes, uint16_t length) {
  world.output.append(reinterpret_cast<const char*>(bytes), length);
  return WriteResult{0, length};
}

uint16_t commitOutput() { return 0; }

double squareRoot(double x) { return x; }

uint16_t openForReading(const char* path, FileHandle* handle) {
  ++world.opens;
  world.openedPath = path;
  if (world.openFails) return 2;
  *handle = kHandle;
  return 0;
}

uint16_t readFile(FileHandle handle, unsigned char* buffer, uint16_t capacity, uint16_t* got) {
  FUZZ_CHECK(handle == kHandle && world.opens == 1 && world.closes == 0,
             "a read outside the open file");
  FUZZ_CHECK(!world.readFailed, "a read after a failed read");
  FUZZ_CHECK(world.delivered < world.lastNeeded,
             "a read after the reader was handed the end of line 2");
  *got = 0;
  if (world.readFails && world.reads++ == world.readFailsAt) {
    world.readFailed = true;
    return world.readError;
  }
  size_t count = world.file.size() - world.delivered;
  if (count > capacity) count = capacity;
  if (world.readCap != 0 && count > world.readCap) count = world.readCap;
  std::memcpy(buffer, world.file.data() + world.delivered, count);
  world.delivered += count;
  *got = static_cast<uint16_t>(count);
  return 0;
}

uint16_t closeFile(FileHandle handle) {
  FUZZ_CHECK(handle == kHandle && world.closes == 0, "a close of a file not open");
  ++world.closes;
  return world.closeFails ? world.closeError : 0;
}

bool lineFeedEndsLine() { return !world.dosPaths; }

bool endsDirectoryPart(unsigned char byte) {
  return world.dosPaths ? byte == '\\' || byte == ':' : byte == '/';
}

uint16_t directoryPartLimit() { return world.dosPaths ? 67 : 255; }
unsigned char pathSeparator() { return world.dosPaths ? '\\' : '/'; }
int16_t startProgram(const char*, const unsigned char*, uint16_t) { return 2; }

}  // namespace platform

namespace {

// The path beside the program file: word 0 up to and including its last
// directory byte, then "config.run". whole is false when it would not reach
// the system as built: a directory part beyond the platform's limit, a path
// beyond 255 bytes, or (on POSIX) no word 0 at all.
std::string expectedPath(bool& whole) {
  const std::string& program = world.programPath;
  size_t directory = 0;
  for (size_t i = 0; i < program.size(); ++i) {
    if (platform::endsDirectoryPart(static_cast<unsigned char>(program[i]))) directory = i + 1;
  }
  whole = directory <= platform::directoryPartLimit() && directory + 10 <= 255 &&
          (!program.empty() || world.dosPaths);
  return program.substr(0, directory) + "config.run";
}

// The file rules read once more: a line ends at CR (one LF after it is part
// of the end) and, on POSIX, at an LF alone; Ctrl-Z ends the file; only the
// first 255 bytes of a line count; nothing after line 2 matters. Also sets
// how far the reader needs to read.
void expectedValues(std::string& directory, std::string& closing) {
  const std::string& file = world.file;
  const bool lineFeedEnds = !world.dosPaths;
  auto endsLine = [&](char byte) { return byte == '\r' || (lineFeedEnds && byte == '\n'); };
  size_t at = 0;
  int line = 0;
  world.lastNeeded = SIZE_MAX;
  while (line < 2 && at < file.size() && file[at] != '\x1A') {
    std::string text;
    while (at < file.size() && !endsLine(file[at]) && file[at] != '\x1A') {
      if (text.size() < 255) text += file[at];
      ++at;
    }
    if (at < file.size() && endsLine(file[at])) {
      bool carriageReturn = file[at] == '\r';
      ++at;
      if (line == 1) world.lastNeeded = at;
      if (line == 0 && carriageReturn && at < file.size() && file[at] == '\n') ++at;
    }
    if (line == 0) directory = text;
    if (line == 1) closing = text;
    ++line;
  }
  if (line < 2 && at < file.size()) world.lastNeeded = at + 1;  // the Ctrl-Z
}

std::string describe() {
  char head[160];
  std::snprintf(head, sizeof head, "%s paths, open %s, read %u %s (error %u), close %s (error %u), reads of at most %u: ",
                world.dosPaths ? "MS-DOS" : "POSIX", world.openFails ? "fails" : "works",
                world.readFailsAt, world.readFails ? "fails" : "works", world.readError,
                world.closeFails ? "fails" : "works", world.closeError, world.readCap);
  return head + std::string("word 0 ") + fuzz::quoted(world.programPath) + ", file " +
         fuzz::quoted(world.file) + ", output " + fuzz::quoted(world.output);
}

// The one line errorStop writes: "Runtime error ", three digits, any text.
bool isRuntimeErrorLine(const std::string& output, uint16_t number) {
  char head[32];
  std::snprintf(head, sizeof head, "Runtime error %03u", number % 1000);
  return output.compare(0, std::strlen(head), head) == 0 && output.size() >= 2 &&
         output.compare(output.size() - 2, 2, "\r\n") == 0 &&
         output.find('\r') == output.size() - 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5 || size_t(5) + data[1] > size) return -1;
  world = FakeWorld();
  world.dosPaths = (data[0] & 1) != 0;
  world.openFails = (data[0] & 2) != 0;
  world.readFails = (data[0] & 4) != 0;
  world.closeFails = (data[0] & 8) != 0;
  world.readCap = data[0] >> 4;
  world.readFailsAt = data[2];
  world.readError = data[3] != 0 ? data[3] : 1;
  world.closeError = data[4] != 0 ? data[4] : 1;
  world.programPath.assign(reinterpret_cast<const char*>(data + 5), data[1]);
  world.file.assign(reinterpret_cast<const char*>(data + 5 + data[1]), size - 5 - data[1]);
  // A path from the system never holds a NUL byte.
  if (world.programPath.find('\0') != std::string::npos) return -1;
  bool whole = false;
  std::string path = expectedPath(whole);
  std::string directory, closing;
  expectedValues(directory, closing);

  console.start();
  LauncherConfiguration configuration;
  configuration.programsDirectory = textOf("left over");
  configuration.closingLine = textOf("left over");

  bool returned = false;
  if (setjmp(stopped) == 0) {
    readLauncherConfiguration(configuration);
    returned = true;
  }

  // A path that would reach the system cut is never opened; the failure
  // lines name it as it was built.
  if (!whole) {
    std::string lines = "Internal Error !!!\r\nFile <" + path + "> no found !!\r\n";
    FUZZ_CHECK(world.opens == 0 && !returned && exitCode == 0 && world.output == lines,
               "a path that does not fit should open nothing; " + describe());
    return 0;
  }
  FUZZ_CHECK(world.opens == 1 && world.openedPath == path,
             "the file opened should be " + fuzz::quoted(path) + ", was " +
                 fuzz::quoted(world.openedPath) + "; " + describe());
  if (world.openFails) {
    std::string lines = "Internal Error !!!\r\nFile <" + path + "> no found !!\r\n";
    FUZZ_CHECK(!returned && exitCode == 0 && world.output == lines && world.reads == 0,
               "a failed open should end with exit code 0 and the two lines; " + describe());
    return 0;
  }
  if (world.readFailed) {
    FUZZ_CHECK(!returned && exitCode == (world.readError & 0xFF) &&
                   isRuntimeErrorLine(world.output, world.readError) && world.closes == 0,
               "a failed read should end through errorStop; " + describe());
    return 0;
  }
  FUZZ_CHECK(world.closes == 1, "the file is not closed once; " + describe());
  if (world.closeFails) {
    FUZZ_CHECK(!returned && exitCode == (world.closeError & 0xFF) &&
                   isRuntimeErrorLine(world.output, world.closeError),
               "a failed close should end through errorStop; " + describe());
    return 0;
  }
  FUZZ_CHECK(returned && world.output.empty() && console.handOverRest() == 0 &&
                 world.output.empty(),
             "a good file should be read without a stop or output; " + describe());

  FUZZ_CHECK(textString(configuration.programsDirectory) == directory,
             "the programs directory should be " + fuzz::quoted(directory) + ", is " +
                 fuzz::quoted(textString(configuration.programsDirectory)) + "; " + describe());
  FUZZ_CHECK(textString(configuration.closingLine) == closing,
             "the closing line should be " + fuzz::quoted(closing) + ", is " +
                 fuzz::quoted(textString(configuration.closingLine)) + "; " + describe());
  return 0;
}
