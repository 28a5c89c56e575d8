// Reading CONFIG.RUN: its path beside the launcher's program file, its
// lines (CR ends a line, one LF after it belongs to the end, Ctrl-Z ends the
// file) and the two values the launcher takes from lines 1 and 2.
#include "run_config.h"

#include "../frame/console.h"
#include "../platform/platform.h"

Text programsDirectory;
Text closingLine;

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
// whole is false when the path had to be cut, or when word 0 itself may
// have been (it fills a whole text): such a path names another file than
// the one beside the launcher and is never opened.
Text configurationPath(bool& whole) {
  Text program = wordAt(0);
  uint16_t directoryLength = 0;
  for (uint16_t i = 0; i < program.length; ++i) {
    if (platform::endsDirectoryPart(program.bytes[i])) directoryLength = static_cast<uint16_t>(i + 1);
  }
  if (directoryLength > platform::directoryPartLimit()) directoryLength = platform::directoryPartLimit();
  Text path = emptyText();
  appendBytes(path, program.bytes, directoryLength);
  appendLiteral(path, kFileName);
  whole = program.length < kTextCapacity &&
          directoryLength + sizeof kFileName - 1 <= kTextCapacity;
  return path;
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

// The file ends at a Ctrl-Z as well as at its physical end.
bool atEndOfFile() {
  unsigned char byte = 0;
  bool end = !peekByte(byte) || byte == kEndOfFile;
  console.checkStatus();
  return end;
}

// One line: at most its first 255 characters; the rest of it and its line
// end are skipped, but a Ctrl-Z is left for the end test.
Text readLine() {
  Text line = emptyText();
  unsigned char byte = 0;
  while (line.length < kTextCapacity && peekByte(byte) && byte != kCarriageReturn &&
         byte != kEndOfFile) {
    appendByte(line, byte);
    takeByte();
  }
  while (peekByte(byte) && byte != kEndOfFile) {
    takeByte();
    if (byte == kCarriageReturn) {
      if (peekByte(byte) && byte == kLineFeed) takeByte();
      break;
    }
  }
  console.checkStatus();
  return line;
}

void reportMissingFile(const Text& path) {
  writeLine("Internal Error !!!");
  console.writeText("File <");
  console.writeText(path);
  console.writeText("> no found !!");
  console.endLine();
  stopProgram(0);
}

}  // namespace

void readLauncherConfiguration() {
  bool whole = false;
  Text path = configurationPath(whole);
  closingLine = emptyText();
  programsDirectory = emptyText();
  chunkFill = 0;
  chunkNext = 0;
  fileExhausted = false;
  if (!whole) reportMissingFile(path);

  char name[kTextCapacity + 1];
  for (uint16_t i = 0; i < path.length; ++i) name[i] = static_cast<char>(path.bytes[i]);
  name[path.length] = 0;

  // The open is the one file operation whose failure the launcher answers
  // itself: whatever the reason, the operator sees which file was missing.
  console.noteFailure(platform::openForReading(name, &configurationFile));
  if (console.takeStatus() != 0) reportMissingFile(path);

  // Only lines 1 and 2 matter, so the count stops at 2 and cannot wrap
  // round to 0 in a very long file.
  uint16_t linesRead = 0;
  while (!atEndOfFile()) {
    Text line = readLine();
    if (linesRead == 0) {
      programsDirectory = line;
    } else if (linesRead == 1) {
      closingLine = line;
    }
    if (linesRead < 2) ++linesRead;
  }

  console.noteFailure(platform::closeFile(configurationFile));
  console.checkStatus();
}
