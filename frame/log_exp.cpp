// ln x and e^x from the basic double operations (see log_exp.h). Both take
// the argument apart by powers of two, which is exact, and sum a series of
// the small rest. The large parts of each result are added with their
// rounding errors kept (a + b = sum + error exactly, when |a| >= |b|), and
// squares are formed exactly from halves of 26 bits, so that only the small
// tail carries error: the result is within one unit in the last place, and
// within 0.61 of one wherever it was held against 200-bit arithmetic.
//
// The formulas are written as tables of steps (target = left op right on
// numbered values) that one loop carries out: a double operation written
// in line costs the 16-bit build some 45 bytes of calls to its integer
// arithmetic, a step costs four. Every step stores its result as a double,
// as the real type's arithmetic does, so that an FPU with wider registers
// (the x87) carries no extra bits from one step into the next.
#include "frame/log_exp.h"

#include "frame/double_bits.h"

namespace {

enum Operation : uint8_t {
  kPlus,
  kMinus,
  kTimes,
  kOver,
  kHighPart,  // left with the low 27 bits of its significand cleared
  kSeries,    // the series numbered right (kSeries below) at left
};

struct Step {
  uint8_t target;
  uint8_t operation;
  uint8_t left;
  uint8_t right;
};

// (ln(1 + s) - ln(1 - s)) / (2s) - 1 = z (2/3 + 2/5 z + 2/7 z^2 + ...) with
// z = s^2, without its factor z; eleven terms reach 2^-60 for s^2 <= 0.0295.
const double kLogCoefficients[] = {2.0 / 23, 2.0 / 21, 2.0 / 19, 2.0 / 17, 2.0 / 15, 2.0 / 13,
                                   2.0 / 11, 2.0 / 9,  2.0 / 7,  2.0 / 5,  2.0 / 3};

// (e^r - 1 - r - r^2/2) / r^3 = 1/3! + r/4! + r^2/5! + ..., to r^11/14!,
// which reaches 2^-62 for |r| <= 0.347.
const double kExpCoefficients[] = {
    1.0 / 87178291200, 1.0 / 6227020800, 1.0 / 479001600, 1.0 / 39916800,
    1.0 / 3628800,     1.0 / 362880,     1.0 / 40320,     1.0 / 5040,
    1.0 / 720,         1.0 / 120,        1.0 / 24,        1.0 / 6};

// The coefficients of each series, highest first, and where they end.
struct Series {
  const double* first;
  const double* end;
};
enum SeriesNumber : uint8_t { kLogSeries, kExpSeries };
const Series kSeriesTable[] = {
    {kLogCoefficients, kLogCoefficients + sizeof kLogCoefficients / sizeof(double)},
    {kExpCoefficients, kExpCoefficients + sizeof kExpCoefficients / sizeof(double)},
};

// ln 2 in two parts: k * kLn2High is exact for |k| < 2^11.
const double kLn2High = 0x1.62e42fee00000p-1;
const double kLn2Low = 0x1.a39ef35793c76p-33;

// The constants of both formulas, the first values of each.
enum Constant : uint8_t {
  C_ONE, C_TWO, C_HALF, C_LN2_HIGH, C_LN2_LOW, C_INVERSE_LN2, C_SHIFTER,
  C_COUNT
};
const double kConstants[] = {1.0, 2.0, 0.5, kLn2High, kLn2Low, 0x1.71547652b82fep0, 0x1.8p52};

// Sets the constants, then carries out the steps.
void run(const Step* step, const Step* end, double* value) {
  __builtin_memcpy(value, kConstants, sizeof kConstants);
  for (; step != end; ++step) {
    double left = value[step->left];
    double right = value[step->right];  // for kSeries, a value not used
    double result;
    switch (step->operation) {
      case kPlus:
        result = left + right;
        break;
      case kMinus:
        result = left - right;
        break;
      case kTimes:
        result = left * right;
        break;
      case kOver:
        result = left / right;
        break;
      case kHighPart: {
        DoubleBits bits = bitsOf(left);
        bits.low &= 0xF8000000u;
        result = doubleOf(bits);
        break;
      }
      default: {
        // Horner's rule
        const double* coefficient = kSeriesTable[step->right].first;
        result = *coefficient;
        while (++coefficient != kSeriesTable[step->right].end) result = result * left + *coefficient;
        break;
      }
    }
    value[step->target] = result;
  }
}

// ---- ln x = k ln 2 + ln(1 + f) -------------------------------------------
// With s = f / (2 + f), z = s^2 and R = z (2/3 + 2/5 z + ...):
// ln(1 + f) = f - f^2/2 + s (f^2/2 + R). f^2/2 = q1 + q2 exactly-enough
// from the halves fh + fl of f: q1 = fh^2/2 is exact, q2 = fh fl + fl^2/2.

enum LogValue : uint8_t {
  // the reduced argument: m = 1 + f, and k
  L_M = C_COUNT, L_K,
  // the steps' own
  L_F, L_D, L_S, L_Z, L_R, L_FH, L_FL, L_Q1, L_T, L_Q2, L_HALF_SQUARE, L_W,
  L_B, L_B_ERROR, L_A, L_C, L_C_ERROR, L_TAIL, L_RESULT,
  L_COUNT
};

const Step kLogSteps[] = {
    {L_F, kMinus, L_M, C_ONE},              // f = m - 1, exact
    {L_D, kPlus, C_TWO, L_F},               // 2 + f
    {L_S, kOver, L_F, L_D},                 // s = f / (2 + f)
    {L_Z, kTimes, L_S, L_S},                // z = s^2
    {L_R, kSeries, L_Z, kLogSeries},
    {L_R, kTimes, L_R, L_Z},                // R
    {L_FH, kHighPart, L_F, L_F},            // fh
    {L_FL, kMinus, L_F, L_FH},              // fl = f - fh
    {L_Q1, kTimes, L_FH, L_FH},
    {L_Q1, kTimes, L_Q1, C_HALF},           // q1 = fh^2 / 2
    {L_Q2, kTimes, L_FL, L_FL},
    {L_Q2, kTimes, L_Q2, C_HALF},           // fl^2 / 2
    {L_T, kTimes, L_FH, L_FL},
    {L_Q2, kPlus, L_T, L_Q2},               // q2 = fh fl + fl^2 / 2
    {L_HALF_SQUARE, kPlus, L_Q1, L_Q2},     // f^2 / 2
    {L_W, kPlus, L_HALF_SQUARE, L_R},
    {L_W, kTimes, L_S, L_W},                // s (f^2/2 + R)
    {L_B, kMinus, L_F, L_Q1},               // f - q1 = b + b error
    {L_B_ERROR, kMinus, L_F, L_B},
    {L_B_ERROR, kMinus, L_B_ERROR, L_Q1},
    {L_A, kTimes, L_K, C_LN2_HIGH},         // k ln 2 high part, exact
    {L_C, kPlus, L_A, L_B},                 // a + b = c + c error
    {L_C_ERROR, kMinus, L_A, L_C},
    {L_C_ERROR, kPlus, L_C_ERROR, L_B},
    {L_TAIL, kTimes, L_K, C_LN2_LOW},       // the tail: everything small
    {L_TAIL, kPlus, L_TAIL, L_W},
    {L_TAIL, kMinus, L_TAIL, L_Q2},
    {L_TAIL, kPlus, L_TAIL, L_B_ERROR},
    {L_TAIL, kPlus, L_TAIL, L_C_ERROR},
    {L_RESULT, kPlus, L_C, L_TAIL},
};

// ---- e^x = 2^k e^r ------------------------------------------------------
// k is the integer nearest to x / ln 2, taken from the low bits of
// x / ln 2 + 1.5 * 2^52; r + rl = x - k ln 2 exactly enough. With
// r^2/2 = q1 + q2 from the halves of r as above and P the series:
// e^r = 1 + r + q1 + (q2 + r^3 P(r)), and e^(r + rl) = e^r (1 + rl).

enum ExpValue : uint8_t {
  // the argument
  E_X = C_COUNT,
  // the steps' own
  E_SHIFTED, E_KD, E_P, E_HIGH, E_LOW, E_R, E_RL, E_RH, E_RR, E_Q1, E_Q2, E_T,
  E_W, E_SERIES, E_S1, E_E1, E_S2, E_E2, E_TAIL, E_U, E_RESULT,
  E_COUNT
};

const Step kExpSteps[] = {
    {E_SHIFTED, kTimes, E_X, C_INVERSE_LN2},
    {E_SHIFTED, kPlus, E_SHIFTED, C_SHIFTER},   // its low bits hold k
    {E_KD, kMinus, E_SHIFTED, C_SHIFTER},       // k
    {E_P, kTimes, E_KD, C_LN2_HIGH},            // exact
    {E_HIGH, kMinus, E_X, E_P},                 // exact
    {E_LOW, kTimes, E_KD, C_LN2_LOW},
    {E_R, kMinus, E_HIGH, E_LOW},               // high - low = r + rl
    {E_RL, kMinus, E_HIGH, E_R},
    {E_RL, kMinus, E_RL, E_LOW},
    {E_RH, kHighPart, E_R, E_R},                // the halves of r
    {E_RR, kMinus, E_R, E_RH},
    {E_Q1, kTimes, E_RH, E_RH},
    {E_Q1, kTimes, E_Q1, C_HALF},               // q1, exact
    {E_Q2, kTimes, E_RR, E_RR},
    {E_Q2, kTimes, E_Q2, C_HALF},
    {E_T, kTimes, E_RH, E_RR},
    {E_Q2, kPlus, E_T, E_Q2},                   // q2
    {E_W, kTimes, E_R, E_R},
    {E_W, kTimes, E_W, E_R},                    // r^3
    {E_SERIES, kSeries, E_R, kExpSeries},
    {E_W, kTimes, E_W, E_SERIES},               // r^3 P(r)
    {E_S1, kPlus, C_ONE, E_R},                  // 1 + r = s1 + e1
    {E_E1, kMinus, C_ONE, E_S1},
    {E_E1, kPlus, E_E1, E_R},
    {E_S2, kPlus, E_S1, E_Q1},                  // s1 + q1 = s2 + e2
    {E_E2, kMinus, E_S1, E_S2},
    {E_E2, kPlus, E_E2, E_Q1},
    {E_TAIL, kPlus, E_W, E_Q2},                 // the tail: everything small
    {E_TAIL, kPlus, E_TAIL, E_E2},
    {E_TAIL, kPlus, E_TAIL, E_E1},
    {E_U, kTimes, E_S2, E_RL},
    {E_TAIL, kPlus, E_TAIL, E_U},
    {E_RESULT, kPlus, E_S2, E_TAIL},
};

template <int count>
const Step* endOf(const Step (&steps)[count]) {
  return steps + count;
}

}  // namespace

double logarithmOf(double x) {
  double value[L_COUNT];
  // x = 2^k m with m from sqrt(1/2) to sqrt(2): a subnormal is normalised
  // first, then the exponent field of m is set to 0 or -1.
  DoubleBits bits = bitsOf(x);
  int32_t k = biasedExponent(bits) - 1023;
  if (biasedExponent(bits) == 0) {
    k = -1022;
    while ((bits.high & 0x100000) == 0) {
      bits.high = (bits.high << 1) | (bits.low >> 31);
      bits.low <<= 1;
      --k;
    }
  }
  bits.high = (bits.high & 0xFFFFF) | 0x3FF00000;
  if (bits.high > 0x3FF6A09E) {  // m above sqrt(2), to the first 32 bits
    bits.high -= 0x100000;
    ++k;
  }
  value[L_M] = doubleOf(bits);
  value[L_K] = k;
  run(kLogSteps, endOf(kLogSteps), value);
  return value[L_RESULT];
}

double exponentialOf(double x) {
  double value[E_COUNT];
  value[E_X] = x;
  run(kExpSteps, endOf(kExpSteps), value);
  // Times 2^k: the exponent field grows by k, exact for a normal result.
  DoubleBits bits = bitsOf(value[E_RESULT]);
  bits.high += bitsOf(value[E_SHIFTED]).low << 20;
  return doubleOf(bits);
}
