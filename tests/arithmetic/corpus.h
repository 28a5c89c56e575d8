// A seeded corpus of double operations with a checksum of their result
// bits per operation, the same source for the MS-DOS test program
// NUMBERS.EXE (soft double routines, 16-bit code) and its native twin
// numbers_native (the hardware): equal lines prove equal bits. Freestanding:
// no library, so that the MS-DOS build compiles it as it is.
#ifndef TESTS_ARITHMETIC_CORPUS_H
#define TESTS_ARITHMETIC_CORPUS_H

#include <stdint.h>

#include "frame/log_exp.h"
#include "tests/arithmetic/split_mix.h"

namespace corpus {

struct Line {
  const char* operation;
  uint32_t count;
  uint32_t checksum;
};

const int kOperations = 10;

class Checksum {
 public:
  // FNV-1a over both halves; every NaN counts as the same NaN, so that a
  // platform with other NaN rules gets the same lines.
  void add(double value) {
    uint64_t bits;
    __builtin_memcpy(&bits, &value, sizeof bits);
    if ((bits & 0x7FFFFFFFFFFFFFFFull) > 0x7FF0000000000000ull) bits = 0x7FF8000000000000ull;
    addWord(static_cast<uint32_t>(bits));
    addWord(static_cast<uint32_t>(bits >> 32));
  }
  void addWord(uint32_t word) {
    for (int i = 0; i < 4; ++i) {
      hash_ = (hash_ ^ (word & 0xFF)) * 16777619u;
      word >>= 8;
    }
  }
  uint32_t value() const { return hash_; }

 private:
  uint32_t hash_ = 2166136261u;
};

using arithmetic::Random;

inline double doubleOf(uint64_t bits) {
  double value;
  __builtin_memcpy(&value, &bits, sizeof value);
  return value;
}

inline double withExponent(uint64_t bits, uint32_t biased) {
  return doubleOf((bits & 0x800FFFFFFFFFFFFFull) | (static_cast<uint64_t>(biased & 0x7FF) << 52));
}

// An operand pair: any bits, nearby exponents, moderate sizes, subnormals.
inline void pair(Random& random, double& a, double& b) {
  uint64_t x = random.next();
  uint64_t y = random.next();
  uint32_t ea = 1 + static_cast<uint32_t>(x >> 53) % 2046;
  switch (static_cast<uint32_t>(y >> 60) % 4) {
    case 0:
      a = doubleOf(x);
      b = doubleOf(y);
      break;
    case 1:
      a = withExponent(x, ea);
      b = withExponent(y, ea + static_cast<uint32_t>(y >> 40) % 61 - 30);
      break;
    case 2:
      a = withExponent(x, 1023 - 40 + static_cast<uint32_t>(x >> 40) % 81);
      b = withExponent(y, 1023 - 40 + static_cast<uint32_t>(y >> 40) % 81);
      break;
    default:
      a = doubleOf(x & 0x800FFFFFFFFFFFFFull);
      b = withExponent(y, static_cast<uint32_t>(y >> 40) % 2047);
      break;
  }
}

// Runs count of each operation. squareRoot is the platform's.
inline void run(double (*squareRoot)(double), uint32_t count, uint64_t seed,
                Line (&lines)[kOperations]) {
  const char* names[kOperations] = {"ADD", "SUBTRACT", "MULTIPLY", "DIVIDE", "ROOT",
                                    "COMPARE", "TO_INT32", "FROM_INT32", "LN", "EXP"};
  Checksum sums[kOperations];
  Random random(seed);
  for (uint32_t i = 0; i < count; ++i) {
    double a;
    double b;
    pair(random, a, b);
    volatile double left = a;  // kept from being folded or reordered
    volatile double right = b;
    sums[0].add(left + right);
    sums[1].add(left - right);
    sums[2].add(left * right);
    sums[3].add(left / right);
    sums[4].add(a < 0 ? 0.0 : squareRoot(a));
    sums[5].addWord(static_cast<uint32_t>(left == right) | (left != right) << 1 |
                    (left < right) << 2 | (left <= right) << 3 | (left > right) << 4 |
                    (left >= right) << 5);
    // Conversions within the range, where C defines them.
    double scaled = withExponent(random.next(), 1023 - 2 + static_cast<uint32_t>(i % 32));
    int32_t whole = static_cast<int32_t>(scaled);
    sums[6].addWord(static_cast<uint32_t>(whole));
    sums[7].add(static_cast<double>(static_cast<int32_t>(random.next() >> (i % 32))));
    // The logarithm over all positive finite doubles, the exponential over
    // its domain and, half of the time, over the programs' range.
    uint64_t positive = random.next() >> 1;  // then within the finite ones
    if (positive >= 0x7FF0000000000000ull) positive -= 0x7FF0000000000000ull;
    double x = doubleOf(positive);
    sums[8].add(x > 0 ? logarithmOf(x) : 0.0);
    double unit = static_cast<double>(static_cast<int32_t>(random.next() >> 32)) / 2147483648.0;
    sums[9].add(exponentialOf(i % 2 ? unit * 708 : unit * 88.02));
  }
  for (int k = 0; k < kOperations; ++k) {
    lines[k].operation = names[k];
    lines[k].count = count;
    lines[k].checksum = sums[k].value();
  }
}

}  // namespace corpus

#endif
