// RUN: starts a program out of the programs directory named in CONFIG.RUN
// with the caller's words but without the host's three trailer words, and
// reports whether the start succeeded.
#include "frame/console.h"
#include "frame/credit.h"
#include "frame/numeric.h"
#include "frame/program.h"
#include "frame/stops.h"
#include "frame/words.h"
#include "launcher/config.h"
#include "launcher/usage.h"
#include "platform/platform.h"

namespace launcher {
namespace {

// The host appends three words of its own behind the caller's words.
const int16_t kTrailerWords = 3;

// The start result when nothing is started because word 1 holds a
// separator, or the target path would not fit or holds a NUL byte: 2 is
// "file not found" on MS-DOS and ENOENT on POSIX, so such a name looks to
// the caller exactly like a program that is not in the directory.
const int16_t kRefusedStart = 2;

const char kProgramExtension[] = ".exe";

[[noreturn]] void writeMissingName() {
  console.writeText("Hey ");
  console.writeText(wordAt(3));
  console.writeText(", missing Program-Name !!");
  console.endLine();
  writeLine("Type: //RUN PROGNAME [PARAS]");
  stopProgram(0);
}

// A name with a directory separator could reach programs outside the
// programs directory; the rule holds on every platform, since the caller is
// a remote station.
bool nameHasSeparator(const Text& name) {
  for (uint16_t i = 0; i < name.length; ++i) {
    switch (name.bytes[i]) {
      case '\\':
      case '/':
      case ':':
        return true;
    }
  }
  return false;
}

// Programs directory, separator, program name and ".exe" (appended always,
// whatever the name ends in), cut to 255 bytes like every text. Returns
// whether it fitted whole: a cut path could stop before ".exe" and so name
// another file of the directory than the caller asked for. Any cut leaves
// the text full, so the last append tells whether everything fitted.
bool buildTargetPath(const Text& directory, const Text& name, Text& path) {
  path = directory;
  appendByte(path, platform::pathSeparator());
  appendText(path, name);
  return appendLiteral(path, kProgramExtension);
}

// Words 2 up to the last word before the host trailer, each behind one
// blank; empty when the caller gave no parameters.
Text argumentText(int16_t count) {
  Text arguments = emptyText();
  // Once the text is full no further word can change it; stopping there
  // keeps a call with thousands of words from walking the tail for each.
  for (int16_t i = 2; i <= count - kTrailerWords && arguments.length < kTextCapacity; ++i) {
    appendByte(arguments, ' ');
    appendText(arguments, wordAt(i));
  }
  return arguments;
}

// Starts the program at the built path, unless the path holds a NUL byte
// (from config.run): the path would end there, before the name the caller
// asked for.
int16_t startNamedProgram(const Text& path, const Text& arguments) {
  char file[kPathCapacity];
  if (!terminatedPath(path, file)) return kRefusedStart;
  return platform::startProgram(file, arguments.bytes, arguments.length);
}

}  // namespace
}  // namespace launcher

void programMain() {
  using namespace launcher;
  int16_t count = wordCount();
  if (count == 0) showUsage();
  LauncherConfiguration configuration;
  readLauncherConfiguration(configuration);
  if (count == kTrailerWords) writeMissingName();

  // Only a path built whole from a name without a separator, and within
  // what the platform's program execution takes whole (79 characters on
  // MS-DOS), names the program the caller asked for; no other is started.
  Text name = wordAt(1);
  Text path;
  bool startable = buildTargetPath(configuration.programsDirectory, name, path) &&
                   !nameHasSeparator(name) && path.length <= platform::programPathLimit();
  Text arguments = argumentText(count);

  // The banner stays in the buffer when standard output is a file: nothing
  // is forced out before the start, so the file gets the program's output
  // first, as the host has always relayed it.
  console.endLine();
  console.writeText("*** Vantor-TASKGATE V1.0 - ");
  console.writeText(kCredit);
  console.writeText(" - ");
  console.endStatement();

  platform::exchangeInterruptVectors();
  int16_t startResult = startable ? startNamedProgram(path, arguments) : kRefusedStart;
  platform::exchangeInterruptVectors();

  console.writeText("EXIT-Code: ");
  console.writeText(formatInteger(startResult, 0));
  console.writeText(" ***");
  console.endLine();
  if (startResult != 0) writeLine("Program or Path not found, or not enough Memory!!");
  console.endLine();
  console.writeText(configuration.closingLine);
  console.endLine();
  stopProgram(0);
}
