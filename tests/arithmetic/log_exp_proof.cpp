// The proof of the shared logarithm and exponential (frame/log_exp.cpp)
// against the C library's: within one unit in the last place over the
// whole domain, on the edge values and on seeded random arguments from
// every part of it. The logarithm's domain is every positive finite double,
// subnormals included; the exponential's is -708 to 709, where its result
// is a normal double.
//
//   log_exp_proof log|exp [--count N] [--seed S]
//
// Prints how many results were checked, how many differ from the C
// library's at all and the largest difference; exits 1 when one is more
// than one unit in the last place.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/log_exp.h"
#include "tests/arithmetic/operands.h"

namespace {

using proof::bitsOf;
using proof::doubleOf;

// The distance in units in the last place: doubles in order as integers.
uint64_t ulpsBetween(double a, double b) {
  auto ordered = [](double x) {
    int64_t bits = static_cast<int64_t>(bitsOf(x));
    return bits < 0 ? INT64_MIN - bits : bits;
  };
  int64_t difference = ordered(a) - ordered(b);
  return static_cast<uint64_t>(difference < 0 ? -difference : difference);
}

struct Tally {
  const char* function;
  uint64_t checked = 0;
  uint64_t differing = 0;
  uint64_t largest = 0;
  uint64_t failed = 0;

  void check(double x, double ours, double library) {
    ++checked;
    uint64_t ulps = ulpsBetween(ours, library);
    if (ulps == 0) return;
    ++differing;
    if (ulps > largest) largest = ulps;
    if (ulps > 1 && ++failed <= 10) {
      std::printf("DIFFERS %s(%a) = %a, the C library's %a (%" PRIu64 " ulp)\n", function, x, ours,
                  library, ulps);
    }
  }
};

// A double drawn evenly between low and high.
double between(proof::Random& random, double low, double high) {
  double unit = static_cast<double>(random.next() >> 11) * 0x1p-53;
  return low + (high - low) * unit;
}

void proveLogarithm(Tally& tally, uint64_t count, proof::Random& random) {
  auto check = [&](double x) { tally.check(x, logarithmOf(x), std::log(x)); };
  for (double x : proof::edgeOperands()) {
    if (x > 0 && std::isfinite(x)) check(x);
  }
  // Around sqrt(2), where the reduction changes its power of two, and
  // around the real type's range.
  for (uint64_t bits : {0x3FF6A09E667F3BCCull, 0x3FF6A09E667F3BCDull, 0x3FF6A09EFFFFFFFFull,
                        0x3FF6A09F00000000ull, 0x3FE6A09E667F3BCDull, 0x3FE6A09F00000000ull}) {
    check(doubleOf(bits));
  }
  check(0x1p-128);
  check(0x1p127 - 0x1p87);
  check(1.7e38);
  check(M_E);
  for (uint64_t i = 0; i < count; ++i) {
    switch (i % 4) {
      case 0:  // any positive finite double, subnormals included
        check(doubleOf((random.next() >> 1) % 0x7FF0000000000000ull));
        break;
      case 1:  // near 1, where the result is smallest
        check(1.0 + std::ldexp(between(random, -1.0, 1.0), -static_cast<int>(random.below(60))));
        break;
      case 2:  // subnormals
        check(doubleOf(random.next() & 0x000FFFFFFFFFFFFFull) + 0x1p-1074);
        break;
      default:  // the real type's range
        check(std::exp2(between(random, -128.0, 127.0)));
        break;
    }
  }
}

void proveExponential(Tally& tally, uint64_t count, proof::Random& random) {
  auto check = [&](double x) { tally.check(x, exponentialOf(x), std::exp(x)); };
  for (double x : proof::edgeOperands()) {
    if (x >= -708 && x <= 709) check(x);
  }
  for (double x : {-708.0, 709.0, -88.029691931113, 88.029691931113, 1.0, -1.0, 0.5, M_LN2,
                   -M_LN2, M_LN2 / 2, -M_LN2 / 2, 1e-300, -1e-300}) {
    check(x);
  }
  for (uint64_t i = 0; i < count; ++i) {
    switch (i % 4) {
      case 0:  // the whole domain
        check(between(random, -708.0, 709.0));
        break;
      case 1:  // near 0, where the result is nearest to 1
        check(std::ldexp(between(random, -1.0, 1.0), -static_cast<int>(random.below(80))));
        break;
      case 2:  // near halves of ln 2, where the reduction changes its power of two
        check((static_cast<double>(random.below(2040)) - 1020.0 + 0.5) * M_LN2 +
              between(random, -1e-6, 1e-6));
        break;
      default:  // the real type's range, as the programs use it
        check(between(random, -88.0296, 88.0296));
        break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: log_exp_proof log|exp [--count N] [--seed S]\n");
    return 2;
  }
  uint64_t count = 10000000;
  uint64_t seed = 1987;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--count") == 0) {
      count = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (std::strcmp(argv[i], "--seed") == 0) {
      seed = std::strtoull(argv[i + 1], nullptr, 10);
    } else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  std::string function = argv[1];
  Tally tally;
  tally.function = argv[1];
  proof::Random random(seed);
  if (function == "log") {
    proveLogarithm(tally, count, random);
  } else if (function == "exp") {
    proveExponential(tally, count, random);
  } else {
    std::fprintf(stderr, "unknown function %s\n", argv[1]);
    return 2;
  }
  std::printf("%s: %" PRIu64 " results checked, %" PRIu64
              " differ from the C library's, by at most %" PRIu64 " ulp (seed %" PRIu64 ")\n",
              argv[1], tally.checked, tally.differing, tally.largest, seed);
  return tally.failed == 0 ? 0 : 1;
}
