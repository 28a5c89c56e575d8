// Operands for the arithmetic proofs: a seeded generator and the mixes of
// doubles that reach every path of an IEEE operation (the edge values,
// random bit patterns, operands of nearby exponents, results near the
// limits of the range, exactly halfway cases). Hosted test code.
#ifndef TESTS_ARITHMETIC_OPERANDS_H
#define TESTS_ARITHMETIC_OPERANDS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tests/arithmetic/split_mix.h"

namespace proof {

inline uint64_t bitsOf(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

inline double doubleOf(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

using arithmetic::Random;

// The edge values of both signs: zeros, subnormals, the smallest and the
// largest normal, numbers around 1, infinity, quiet and signalling NaNs.
const uint64_t kPositiveEdges[] = {
    0x0000000000000000ull,  // +0
    0x0000000000000001ull,  // smallest subnormal
    0x0000000000000003ull,
    0x0008000000000000ull,  // a subnormal of one bit
    0x000FFFFFFFFFFFFFull,  // largest subnormal
    0x0010000000000000ull,  // smallest normal
    0x0010000000000001ull,
    0x001FFFFFFFFFFFFFull,
    0x3CA0000000000000ull,  // 2^-53
    0x3FB999999999999Aull,  // 0.1
    0x3FE0000000000000ull,  // 0.5
    0x3FEFFFFFFFFFFFFFull,  // 1 - 2^-53
    0x3FF0000000000000ull,  // 1
    0x3FF0000000000001ull,  // 1 + 2^-52
    0x3FF8000000000000ull,  // 1.5
    0x4000000000000000ull,  // 2
    0x4008000000000000ull,  // 3
    0x4330000000000000ull,  // 2^52
    0x41DFFFFFFFC00000ull,  // 2^31 - 1
    0x41E0000000000000ull,  // 2^31
    0x41EFFFFFFFE00000ull,  // 2^32 - 1
    0x7FD0000000000000ull,  // 2^1022
    0x7FE0000000000000ull,  // 2^1023
    0x7FEFFFFFFFFFFFFFull,  // largest finite
    0x7FF0000000000000ull,  // infinity
    0x7FF8000000000000ull,  // quiet NaN
    0x7FF8000000000123ull,  // quiet NaN with a payload
    0x7FF0000000000001ull,  // signalling NaN
    0x7FF4000000000000ull,  // signalling NaN, another payload
};
const size_t kEdgeCount = 2 * sizeof kPositiveEdges / sizeof kPositiveEdges[0];

inline std::array<double, kEdgeCount> edgeOperands() {
  std::array<double, kEdgeCount> edges;
  for (size_t i = 0; i < kEdgeCount / 2; ++i) {
    edges[2 * i] = doubleOf(kPositiveEdges[i]);
    edges[2 * i + 1] = doubleOf(kPositiveEdges[i] | 0x8000000000000000ull);
  }
  return edges;
}

inline double withExponent(uint64_t bits, int biased) {
  return doubleOf((bits & 0x800FFFFFFFFFFFFFull) | (static_cast<uint64_t>(biased & 0x7FF) << 52));
}

inline int biasedExponentOf(double value) { return static_cast<int>((bitsOf(value) >> 52) & 0x7FF); }

// One operand pair of the random mix; kind picks the mix.
struct Pair {
  double a;
  double b;
};

inline Pair randomPair(Random& random) {
  uint64_t x = random.next();
  uint64_t y = random.next();
  uint32_t roll = random.below(100);
  if (roll < 20) return {doubleOf(x), doubleOf(y)};  // anything, NaNs too
  int ea = 1 + static_cast<int>(random.below(2046));
  if (roll < 50) {
    // Nearby exponents: alignment, carries and cancellation of sums.
    int eb = ea + static_cast<int>(random.below(121)) - 60;
    if (eb < 0) eb = 0;
    if (eb > 2046) eb = 2046;
    return {withExponent(x, ea), withExponent(y, eb)};
  }
  if (roll < 65) {
    // Moderate sizes, as calculations have them.
    return {withExponent(x, 1023 - 60 + static_cast<int>(random.below(121))),
            withExponent(y, 1023 - 60 + static_cast<int>(random.below(121)))};
  }
  if (roll < 80) {
    // Products and quotients near underflow and overflow, subnormals included.
    int eb = (random.below(2) ? 1023 + 1023 : 1023 - 1022) - ea + static_cast<int>(random.below(121)) - 60;
    if (eb < 0) eb = 0;
    if (eb > 2046) eb = 2046;
    return {withExponent(x, ea), withExponent(y, eb)};
  }
  if (roll < 90) {
    // Few significant bits: exact results, and ties among their roundings.
    uint64_t maskA = ~0ull << (52 - random.below(53));
    uint64_t maskB = ~0ull << (52 - random.below(53));
    return {withExponent(x & (maskA | 0xFFF0000000000000ull), ea),
            withExponent(y & (maskB | 0xFFF0000000000000ull), 1 + static_cast<int>(random.below(2046)))};
  }
  // Subnormal operands.
  return {doubleOf(x & 0x800FFFFFFFFFFFFFull), withExponent(y, static_cast<int>(random.below(2047)))};
}

}  // namespace proof

#endif
