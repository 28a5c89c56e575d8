// SplitMix64, the seeded generator of the arithmetic proofs and of the
// MS-DOS number corpus: small, fast and the same on every platform, so a
// seed gives the same operands natively and in 16-bit code. Freestanding.
#ifndef TESTS_ARITHMETIC_SPLIT_MIX_H
#define TESTS_ARITHMETIC_SPLIT_MIX_H

#include <stdint.h>

namespace arithmetic {

class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t below(uint32_t bound) { return static_cast<uint32_t>(next() % bound); }

 private:
  uint64_t state_;
};

}  // namespace arithmetic

#endif  // TESTS_ARITHMETIC_SPLIT_MIX_H
