// NUMBERS.EXE: the seeded corpus of double operations (tests/arithmetic/
// corpus.h) in the MS-DOS build, on its soft double routines, one line per
// operation with the checksum of its result bits, for comparison with the
// native twin numbers_native. The command tail gives the count and the seed.
#include "platform/platform.h"
#include "tests/arithmetic/corpus.h"

namespace {

void put(const char* text) {
  uint16_t length = 0;
  while (text[length] != 0) ++length;
  platform::writeOutput(reinterpret_cast<const unsigned char*>(text), length);
}

void putNumber(uint32_t value, uint32_t base, uint16_t digits) {
  char text[12];
  uint16_t at = sizeof text - 1;
  text[at] = 0;
  do {
    uint32_t digit = value % base;
    text[--at] = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
    value /= base;
  } while (value != 0 || sizeof text - 1 - at < digits);
  put(text + at);
}

// The n-th decimal number of the command tail (from 0), or fallback.
uint32_t tailNumber(uint16_t n, uint32_t fallback) {
  platform::Bytes tail = platform::tailPiece(0);
  uint16_t at = 0;
  for (uint16_t word = 0;; ++word) {
    while (at < tail.length && tail.data[at] <= ' ') ++at;
    if (at >= tail.length) return fallback;
    uint32_t value = 0;
    while (at < tail.length && tail.data[at] > ' ') value = value * 10 + (tail.data[at++] - '0');
    if (word == n) return value;
  }
}

}  // namespace

void frameMain() {
  corpus::Line lines[corpus::kOperations];
  corpus::run(platform::squareRoot, tailNumber(0, 1000), tailNumber(1, 1987), lines);
  for (const corpus::Line& line : lines) {
    put(line.operation);
    put(" ");
    putNumber(line.count, 10, 1);
    put(" ");
    putNumber(line.checksum, 16, 8);
    put("\r\n");
  }
  platform::endProcess(0);
}
