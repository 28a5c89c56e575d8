// Reading CONFIG.RUN: its path beside the launcher's program file, its
// lines (CR ends a line, one LF after it belongs to the end, Ctrl-Z ends the
// file) and the two values the launcher takes from lines 1 and 2.
#include "launcher/config.h"

#include "frame/console.h"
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

// The directory part of word 0 (up to and including its last separator, cut
// to the platform's limit) followed by the lower-case file name. The path is
// a text, so it never exceeds 255 bytes; under MS-DOS it stays within 77.
// Returns false when the path had to be cut, or when word 0 itself may have
// been (it fills a whole text): such a path names another file than the one
// beside the launcher and is never opened.
bool buildConfigurationPath(Text& path) {
  Text program = wordAt(0);
  uint16_t directoryLength = 0;
  for (uint16_t i = 0; i < program.length; ++i) {
    if (platform::endsDirectoryPart(program.bytes[i])) directoryLength = static_cast<uint16_t>(i + 1);
  }
  if (directoryLength > platform::directoryPartLimit()) directoryLength = platform::directoryPartLimit();
  path = emptyText();
  appendBytes(path, program.bytes, directoryLength);
  return appendLiteral(path, kFileName) && program.length < kTextCapacity;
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

void reportMissingFile(const Text& path) {
  writeLine("Internal Error !!!");
  console.writeText("File <");
  console.writeText(path);
  console.writeText("> no found !!");
  console.endLine();
  stopProgram(0);
}

}  // namespace

void readLauncherConfiguration(LauncherConfiguration& configuration) {
  Text path;
  bool whole = buildConfigurationPath(path);
  configuration.closingLine = emptyText();
  configuration.programsDirectory = emptyText();
  // The read-ahead starts empty on every reading, not only on the first one
  // of a process: a test reads many files in one process.
  chunkFill = 0;
  chunkNext = 0;
  fileExhausted = false;
  char name[kPathCapacity];
  if (!whole || !terminatedPath(path, name)) reportMissingFile(path);

  // The open is the one file operation whose failure the launcher answers
  // itself: whatever the reason, the operator sees which file was missing.
  console.noteFailure(platform::openForReading(name, &configurationFile));
  if (console.takeStatus() != 0) reportMissingFile(path);

  // Lines 1 and 2 are read straight into the values, each cut to the text
  // limit like every text; the rest of a line and its end (CR, and one LF
  // after it) are skipped. A Ctrl-Z, anywhere, ends the file. The count stops
  // at 2, so it cannot wrap round to 0 in a very long file. A failed read
  // ends the reading like the end of the file; the status check after it
  // then stops the run.
  Text* const values[2] = {&configuration.programsDirectory, &configuration.closingLine};
  uint16_t linesRead = 0;
  unsigned char byte = 0;
  while (peekByte(byte) && byte != kEndOfFile) {
    while (peekByte(byte) && byte != kCarriageReturn && byte != kEndOfFile) {
      if (linesRead < 2) appendByte(*values[linesRead], byte);
      takeByte();
    }
    if (peekByte(byte) && byte == kCarriageReturn) {
      takeByte();
      if (peekByte(byte) && byte == kLineFeed) takeByte();
    }
    if (linesRead < 2) ++linesRead;
  }
  console.checkStatus();

  console.noteFailure(platform::closeFile(configurationFile));
  console.checkStatus();
}

}  // namespace launcher
