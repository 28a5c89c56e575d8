// The native twin of NUMBERS.EXE: the same seeded corpus of double
// operations (tests/arithmetic/corpus.h) on this machine's hardware and
// the C library's square root, one line per operation with the checksum
// of its result bits.
//
//   numbers_native COUNT [SEED]
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tests/arithmetic/corpus.h"

namespace {

double hardwareSquareRoot(double x) { return std::sqrt(x); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: numbers_native COUNT [SEED]\n");
    return 2;
  }
  uint32_t count = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
  uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1987;
  corpus::Line lines[corpus::kOperations];
  corpus::run(hardwareSquareRoot, count, seed, lines);
  for (const corpus::Line& line : lines) {
    std::printf("%s %" PRIu32 " %08" PRIX32 "\n", line.operation, line.count, line.checksum);
  }
  return 0;
}
