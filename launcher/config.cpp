// Reading CONFIG.RUN: its path beside the launcher's program file, its
// lines (CR ends a line, one LF after it belongs to the end, an LF alone
// ends one too where the platform's text files say so, Ctrl-Z ends the file)
// and the two values the launcher takes from lines 1 and 2.
#include "launcher/config.h"

#include "frame/console.h"
#include "frame/stops.h"
#include "frame/words.h"
#include "platform/platform.h"

namespace launcher {

namespace {

const unsigned char kCarriageReturn = 13;
const unsigned char kLineFeed = 10;
const unsigned char kEndOfFile = 26;  // Ctrl-Z

// The file is read through this small chunk, so that the launcher keeps as
// little memory as it can for the program it starts.
const uint16_t kChunkSize = 32;

platform::FileHandle configurationFile;
unsigned char chunk[kChunkSize];
uint16_t chunkFill = 0;
uint16_t chunkNext = 0;
bool fileExhausted = false;

const char kFileName[] = "config.run";

// The length of the directory part of the program path: up to and including
// its last separator, taken over the whole path, which may be longer than
// one text.
uint16_t directoryPartLength() {
  uint16_t length = 0;
  for (uint16_t offset = 0;;) {
    Text piece = programPathPiece(offset);
    for (uint16_t i = 0; i < piece.length; ++i) {
      if (platform::endsDirectoryPart(piece.bytes[i])) length = static_cast<uint16_t>(offset + i + 1);
    }
    if (piece.length < kTextCapacity || offset > 0xFFFF - 2 * kTextCapacity) return length;
    offset = static_cast<uint16_t>(offset + piece.length);
  }
}

// The configuration path: the directory part of the program path followed
// by the lower-case file name. Returns false when it would not reach the
// system as built: a directory part beyond the platform's limit (67 under
// MS-DOS) or a path beyond one text. A cut path would name another file
// than the one beside the launcher, maybe one that a caller planted. An
// unknown program path counts as the current directory only where the
// platform says so.
bool buildConfigurationPath(uint16_t directoryLength, Text& path) {
  Text program = wordAt(0);
  if (program.length == 0 && !platform::missingProgramPathMeansCurrentDirectory()) return false;
  if (directoryLength > platform::directoryPartLimit()) return false;
  path = emptyText();
  appendBytes(path, program.bytes, directoryLength);
  return appendLiteral(path, kFileName);
}

// The next byte without taking it; false at the physical end of the file.
// A failed read counts as the end and leaves its error number in the
// console's status, which the caller's status check then answers.
bool peekByte(unsigned char& byte) {
  if (chunkNext == chunkFill) {
    if (fileExhausted) return false;
    uint16_t got = 0;
    uint16_t error = platform::readFile(configurationFile, chunk, kChunkSize, &got);
    console.noteFailure(error);
    chunkNext = 0;
    chunkFill = error == 0 ? got : 0;
    if (chunkFill == 0) {
      fileExhausted = true;
      return false;
    }
  }
  byte = chunk[chunkNext];
  return true;
}

void takeByte() { ++chunkNext; }

// The two failure lines name the path as it was built, whole, however long:
// the directory part is written piece by piece.
[[noreturn]] void reportMissingFile(uint16_t directoryLength) {
  writeLine("Internal Error !!!");
  console.writeText("File <");
  for (uint16_t offset = 0; offset < directoryLength;) {
    Text piece = programPathPiece(offset);
    if (piece.length == 0) break;
    if (piece.length > directoryLength - offset) piece.length = static_cast<uint16_t>(directoryLength - offset);
    console.writeText(piece);
    offset = static_cast<uint16_t>(offset + piece.length);
  }
  console.writeText(kFileName);
  console.writeText("> no found !!");
  console.endLine();
  stopProgram(0);
}

}  // namespace

void readLauncherConfiguration(LauncherConfiguration& configuration) {
  uint16_t directoryLength = directoryPartLength();
  configuration.closingLine = emptyText();
  configuration.programsDirectory = emptyText();
  // The read-ahead starts empty on every reading, not only on the first one
  // of a process: a test reads many files in one process.
  chunkFill = 0;
  chunkNext = 0;
  fileExhausted = false;
  Text path;
  char name[kPathCapacity];
  if (!buildConfigurationPath(directoryLength, path) || !terminatedPath(path, name)) {
    reportMissingFile(directoryLength);
  }

  // The open is the one file operation whose failure the launcher answers
  // itself: whatever the reason, the operator sees which file was missing.
  console.noteFailure(platform::openForReading(name, &configurationFile));
  if (console.takeStatus() != 0) reportMissingFile(directoryLength);

  // Lines 1 and 2 are read straight into the values, each cut to the text
  // limit like every text; the rest of a line and its end (CR, or an LF
  // where the platform's lines end so) are skipped, and an LF right after a
  // CR is skipped as the rest of that line end when the next line begins. A
  // Ctrl-Z, anywhere, ends the file. Nothing after the end of line 2 is
  // read, so a huge file costs no more than its first two lines. A failed
  // read ends the reading like the end of the file; the status check after
  // it then stops the run.
  const bool lineFeedEnds = platform::lineFeedEndsLine();
  Text* const values[2] = {&configuration.programsDirectory, &configuration.closingLine};
  uint16_t linesRead = 0;
  bool afterCarriageReturn = false;
  unsigned char byte = 0;
  while (linesRead < 2 && peekByte(byte) && byte != kEndOfFile) {
    if (afterCarriageReturn && byte == kLineFeed) {
      takeByte();
      afterCarriageReturn = false;
      continue;
    }
    while (peekByte(byte) && byte != kCarriageReturn && byte != kEndOfFile &&
           !(lineFeedEnds && byte == kLineFeed)) {
      appendByte(*values[linesRead], byte);
      takeByte();
    }
    afterCarriageReturn = peekByte(byte) && byte == kCarriageReturn;
    if (afterCarriageReturn || (lineFeedEnds && peekByte(byte) && byte == kLineFeed)) takeByte();
    ++linesRead;
  }
  console.checkStatus();

  console.noteFailure(platform::closeFile(configurationFile));
  console.checkStatus();
}

}  // namespace launcher
