// The proof of the MS-DOS build's soft double arithmetic: its routines,
// compiled natively, against this machine's IEEE double hardware, bit for
// bit, on every pair of edge values, on seeded random operand pairs and on
// exactly halfway cases.
//
//   soft_double_proof OPERATION [--pairs N] [--seed S]
//
// OPERATION is add, subtract, multiply, divide, square_root, compare,
// from_int32, from_uint32, to_int32 or to_uint32. Prints the count of
// operations checked and the first differences; exits 1 on any.
// On x86-64 the hardware results come from the SSE instructions
// themselves, whose NaN results the routines copy bit for bit; elsewhere a
// NaN need only be a NaN.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/msdos/soft_double.h"
#include "tests/arithmetic/operands.h"

namespace {

using proof::bitsOf;
using proof::doubleOf;

#if defined(__x86_64__)
const bool kExactNaNs = true;
// The operand order of the SSE instructions is pinned: their NaN result is
// the first operand's.
double hardwareAdd(double a, double b) {
  asm("addsd %1, %0" : "+x"(a) : "x"(b));
  return a;
}
double hardwareSubtract(double a, double b) {
  asm("subsd %1, %0" : "+x"(a) : "x"(b));
  return a;
}
double hardwareMultiply(double a, double b) {
  asm("mulsd %1, %0" : "+x"(a) : "x"(b));
  return a;
}
double hardwareDivide(double a, double b) {
  asm("divsd %1, %0" : "+x"(a) : "x"(b));
  return a;
}
double hardwareSquareRoot(double a) {
  double root;
  asm("sqrtsd %1, %0" : "=x"(root) : "x"(a));
  return root;
}
// cvttsd2si: 80000000h for NaNs and everything out of range.
int32_t hardwareToInt32(double a) {
  int32_t whole;
  asm("cvttsd2si %1, %0" : "=r"(whole) : "x"(a));
  return whole;
}
#else
const bool kExactNaNs = false;
__attribute__((noinline)) double hardwareAdd(double a, double b) { return a + b; }
__attribute__((noinline)) double hardwareSubtract(double a, double b) { return a - b; }
__attribute__((noinline)) double hardwareMultiply(double a, double b) { return a * b; }
__attribute__((noinline)) double hardwareDivide(double a, double b) { return a / b; }
__attribute__((noinline)) double hardwareSquareRoot(double a) { return std::sqrt(a); }
__attribute__((noinline)) int32_t hardwareToInt32(double a) { return static_cast<int32_t>(a); }
#endif

struct Tally {
  const char* operation;
  uint64_t checked = 0;
  uint64_t differing = 0;

  void result(bool same, const char* what, double a, double b, const std::string& got,
              const std::string& want) {
    ++checked;
    if (same) return;
    if (++differing <= 10) {
      std::printf("DIFFERS %s(%016" PRIx64 ", %016" PRIx64 ") %s: soft %s, hardware %s\n",
                  operation, bitsOf(a), bitsOf(b), what, got.c_str(), want.c_str());
    }
  }
};

std::string hexOf(double value) {
  char text[20];
  std::snprintf(text, sizeof text, "%016" PRIx64, bitsOf(value));
  return text;
}

bool sameDouble(double soft, double hardware) {
  if (bitsOf(soft) == bitsOf(hardware)) return true;
  return !kExactNaNs && std::isnan(soft) && std::isnan(hardware);
}

typedef double (*Binary)(double, double);

void checkBinary(Tally& tally, Binary soft, Binary hardware, double a, double b) {
  double got = soft(a, b);
  double want = hardware(a, b);
  tally.result(sameDouble(got, want), "", a, b, hexOf(got), hexOf(want));
}

// The comparison routines answer as the compiler's soft-float calls expect.
void checkCompare(Tally& tally, double a, double b) {
  int32_t below = softDoubleCompare(a, b);       // unordered: 1
  int32_t above = softDoubleCompareUnorderedLess(a, b);  // unordered: -1
  struct {
    const char* what;
    bool got;
    bool want;
  } answers[] = {
      {"==", below == 0, a == b},           {"!=", below != 0, a != b},
      {"<", below < 0, a < b},              {"<=", below <= 0, a <= b},
      {">", above > 0, a > b},              {">=", above >= 0, a >= b},
      {"unordered", softDoubleUnordered(a, b) != 0, std::isunordered(a, b)},
  };
  for (const auto& answer : answers) {
    tally.result(answer.got == answer.want, answer.what, a, b, answer.got ? "true" : "false",
                 answer.want ? "true" : "false");
  }
}

void checkSquareRoot(Tally& tally, double a) {
  double got = softDoubleSquareRoot(a);
  double want = hardwareSquareRoot(a);
  tally.result(sameDouble(got, want), "", a, 0, hexOf(got), hexOf(want));
}

void checkFromInt32(Tally& tally, int32_t value) {
  double got = softDoubleFromInt32(value);
  double want = static_cast<double>(value);
  tally.result(bitsOf(got) == bitsOf(want), std::to_string(value).c_str(), 0, 0, hexOf(got),
               hexOf(want));
}

void checkFromUint32(Tally& tally, uint32_t value) {
  double got = softDoubleFromUint32(value);
  double want = static_cast<double>(value);
  tally.result(bitsOf(got) == bitsOf(want), std::to_string(value).c_str(), 0, 0, hexOf(got),
               hexOf(want));
}

// C defines the conversion only within the range; x86-64 also answers
// outside it (80000000h), and so do the routines.
void checkToInt32(Tally& tally, double a) {
  bool inRange = a > -2147483649.0 && a < 2147483648.0;
  if (!inRange && !kExactNaNs) return;
  int32_t got = softDoubleToInt32(a);
  int32_t want = hardwareToInt32(a);
  tally.result(got == want, "", a, 0, std::to_string(got), std::to_string(want));
}

void checkToUint32(Tally& tally, double a) {
  if (!(a > -1.0 && a < 4294967296.0)) return;
  uint32_t got = softDoubleToUint32(a);
  uint32_t want = static_cast<uint32_t>(a);
  tally.result(got == want, "", a, 0, std::to_string(got), std::to_string(want));
}

// a + b exactly halfway between two doubles: b an odd multiple of half a
// unit in the last place of a.
proof::Pair halfwaySum(proof::Random& random) {
  int ea = 2 + static_cast<int>(random.below(2044));
  double a = proof::withExponent(random.next(), ea);
  double b = std::ldexp(static_cast<double>(2 * random.below(8) + 1), ea - 1076);
  return {a, random.below(2) ? b : -b};
}

// a * b exactly halfway: two odd 27-bit significands, whose product has 54
// bits or, scaled to 2^-1075, is halfway between two subnormals.
proof::Pair halfwayProduct(proof::Random& random) {
  double p = static_cast<double>((1u << 26) | static_cast<uint32_t>(random.next() & 0x3FFFFFF) | 1u);
  double q = static_cast<double>((1u << 26) | static_cast<uint32_t>(random.next() & 0x3FFFFFF) | 1u);
  int e1 = static_cast<int>(random.below(1000)) - 540;
  int e2 = random.below(2) ? static_cast<int>(random.below(1000)) - 500 : -1075 - e1;
  double a = std::ldexp(p, e1);
  double b = std::ldexp(q, e2);
  return {random.below(2) ? a : -a, random.below(2) ? b : -b};
}

// Integers and their neighbours, for the conversions to integers.
double nearWhole(proof::Random& random) {
  double whole = static_cast<double>(static_cast<int64_t>(random.next() % 4294967297ull) - 2147483648ll);
  const double offsets[] = {0, 0.5, -0.5, 0.25, 0.999999999, -0.999999999, 1e-9, -1e-9};
  return whole + offsets[random.below(8)];
}

int run(const std::string& operation, uint64_t pairs, uint64_t seed) {
  Tally tally;
  tally.operation = operation.c_str();
  proof::Random random(seed);
  const auto edges = proof::edgeOperands();
  Binary soft = nullptr;
  Binary hardware = nullptr;
  if (operation == "add") {
    soft = softDoubleAdd;
    hardware = hardwareAdd;
  } else if (operation == "subtract") {
    soft = softDoubleSubtract;
    hardware = hardwareSubtract;
  } else if (operation == "multiply") {
    soft = softDoubleMultiply;
    hardware = hardwareMultiply;
  } else if (operation == "divide") {
    soft = softDoubleDivide;
    hardware = hardwareDivide;
  }

  if (soft != nullptr) {
    for (double a : edges) {
      for (double b : edges) checkBinary(tally, soft, hardware, a, b);
    }
    for (uint64_t i = 0; i < pairs; ++i) {
      proof::Pair pair = proof::randomPair(random);
      checkBinary(tally, soft, hardware, pair.a, pair.b);
    }
    for (uint64_t i = 0; i < pairs / 10; ++i) {
      proof::Pair sum = halfwaySum(random);
      proof::Pair product = halfwayProduct(random);
      checkBinary(tally, soft, hardware, sum.a, sum.b);
      checkBinary(tally, soft, hardware, product.a, product.b);
    }
  } else if (operation == "compare") {
    for (double a : edges) {
      for (double b : edges) checkCompare(tally, a, b);
    }
    for (uint64_t i = 0; i < pairs; ++i) {
      proof::Pair pair = proof::randomPair(random);
      checkCompare(tally, pair.a, pair.b);
      if (i % 16 == 0) checkCompare(tally, pair.a, pair.a);  // equal operands
    }
  } else if (operation == "square_root") {
    for (double a : edges) checkSquareRoot(tally, a);
    for (uint64_t i = 0; i < pairs; ++i) {
      proof::Pair pair = proof::randomPair(random);
      checkSquareRoot(tally, pair.a);
      // Exact squares and the doubles beside them.
      double root = std::fabs(pair.b);
      if (root < 1e150 && root > 1e-150) {
        double square = root * root;
        checkSquareRoot(tally, square);
        checkSquareRoot(tally, std::nextafter(square, 0.0));
        checkSquareRoot(tally, std::nextafter(square, INFINITY));
      }
    }
  } else if (operation == "from_int32" || operation == "from_uint32") {
    const uint32_t edgeIntegers[] = {0,          1,          2,          3,          0x7FFFFFFF,
                                     0x80000000, 0x80000001, 0xFFFFFFFF, 0xFFFFFFFE, 0x00FFFFFF,
                                     0x01000000, 0x01000001, 12345678};
    bool isSigned = operation == "from_int32";
    for (uint64_t i = 0; i < pairs + sizeof edgeIntegers / sizeof(uint32_t); ++i) {
      uint32_t value = i < sizeof edgeIntegers / sizeof(uint32_t)
                           ? edgeIntegers[i]
                           : static_cast<uint32_t>(random.next() >> random.below(32));
      if (isSigned) {
        checkFromInt32(tally, static_cast<int32_t>(value));
      } else {
        checkFromUint32(tally, value);
      }
    }
  } else if (operation == "to_int32" || operation == "to_uint32") {
    bool isSigned = operation == "to_int32";
    auto check = [&](double a) {
      if (isSigned) {
        checkToInt32(tally, a);
      } else {
        checkToUint32(tally, a);
      }
    };
    for (double a : edges) check(a);
    for (double a : {-2147483648.0, -2147483648.5, -2147483649.0, 2147483647.5, 2147483648.0,
                     4294967295.5, 4294967296.0, -0.999, -1.0}) {
      check(a);
    }
    for (uint64_t i = 0; i < pairs; ++i) {
      check(nearWhole(random));
      proof::Pair pair = proof::randomPair(random);
      check(proof::withExponent(bitsOf(pair.a), 1023 - 3 + static_cast<int>(random.below(36))));
      check(pair.b);
    }
  } else {
    std::fprintf(stderr, "unknown operation %s\n", operation.c_str());
    return 2;
  }
  std::printf("%s: %" PRIu64 " results checked, %" PRIu64 " differ (seed %" PRIu64 ")\n",
              operation.c_str(), tally.checked, tally.differing, seed);
  return tally.differing == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: soft_double_proof OPERATION [--pairs N] [--seed S]\n");
    return 2;
  }
  uint64_t pairs = 10000000;
  uint64_t seed = 1987;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--pairs") == 0) {
      pairs = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (std::strcmp(argv[i], "--seed") == 0) {
      seed = std::strtoull(argv[i + 1], nullptr, 10);
    } else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  return run(argv[1], pairs, seed);
}
