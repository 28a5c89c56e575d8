// The real type's arithmetic: results, flushing to zero, the fault stop
// with its exit codes and a program's own fault handler (death tests run
// each fault in a child process).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "frame/fault_handler.h"
#include "frame/numeric.h"
#include "platform/platform.h"
#include "tests/support/text_string.h"

namespace {

TEST(Real, OrdinaryResults) {
  EXPECT_EQ((Real(3.75) + Real(2.4)).value(), 3.75 + 2.4);
  EXPECT_EQ((Real(1) - Real(1)).value(), 0.0);
  EXPECT_FALSE(std::signbit((Real(-1) * Real(0)).value()));
  EXPECT_FALSE(std::signbit((-Real(0)).value()));
  EXPECT_EQ((Real(300000000) / Real(3750000)).value(), 80.0);
  EXPECT_EQ(square(Real(-3)).value(), 9.0);
  EXPECT_EQ(squareRoot(Real(0)).value(), 0.0);
  EXPECT_EQ(squareRoot(Real(2.25)).value(), 1.5);
  EXPECT_NEAR(naturalLog(Real(33333.333333333336)).value(), 10.414313, 1e-6);
  EXPECT_NEAR(exponential(Real(1)).value(), 2.718281828459045, 1e-15);
  EXPECT_TRUE(Real(1) <= Real(2) && Real(2) <= Real(2) && !(Real(3) <= Real(2)));
  EXPECT_TRUE(Real(2) == Real(2.0) && !(Real(1) == Real(2)));
}

TEST(Real, TinyResultsBecomePlainZero) {
  EXPECT_EQ((Real(1e-20) * Real(1e-20)).value(), 0.0);
  EXPECT_EQ((Real(1e-30) / Real(1e10)).value(), 0.0);
  EXPECT_FALSE(std::signbit((Real(-1e-30) / Real(1e10)).value()));
  EXPECT_EQ(Real(0x1p-128).value(), 0x1p-128);
  EXPECT_EQ(Real(0x1p-129).value(), 0.0);
  EXPECT_EQ(exponential(Real(-88)).value(), std::exp(-88.0));
}

TEST(Real, LogarithmNearOneIsZero) {
  EXPECT_EQ(naturalLog(Real(1)).value(), 0.0);
  EXPECT_EQ(naturalLog(Real(1 + 1e-8)).value(), 0.0);
  EXPECT_EQ(naturalLog(Real(1 - 1e-8)).value(), 0.0);
  EXPECT_NE(naturalLog(Real(1 + 2e-8)).value(), 0.0);
}

TEST(Real, WholePartCutsTowardZero) {
  const double cases[][2] = {{2.7, 2},      {-2.7, -2},     {0.5, 0},
                             {-0.5, 0},     {1, 1},         {-1, -1},
                             {3898.77, 3898}, {-34761.51, -34761},
                             {0x1p39 + 0.5, 0x1p39},        {1e20, 1e20},
                             {4503599627370495.5, 4503599627370495.0}};
  for (const auto& c : cases) {
    EXPECT_EQ(wholePart(Real(c[0])).value(), c[1]) << c[0];
  }
  EXPECT_FALSE(std::signbit(wholePart(Real(-0.5)).value()));
  EXPECT_EQ(textString(formatReal(wholePart(Real(-0.5)), 10, 3)), "     0.000");
}

TEST(Real, LargestRealIsInRange) {
  EXPECT_EQ(Real(kLargestReal).value(), kLargestReal);
  EXPECT_EQ(Real(-kLargestReal).value(), -kLargestReal);
}

using RealDeathTest = ::testing::Test;

// The death-test style comes from the command line (tests/CMakeLists.txt):
// "threadsafe" re-executes this program for each death, which a cross
// build's emulator cannot do; there "fast" forks instead.
TEST_F(RealDeathTest, FaultsStopWithTheirNumbers) {
  EXPECT_EXIT(Real(1) / Real(0), ::testing::ExitedWithCode(200), "");
  EXPECT_EXIT(Real(0) / Real(0), ::testing::ExitedWithCode(200), "");
  EXPECT_EXIT(Real(1e38) * Real(2), ::testing::ExitedWithCode(205), "");
  EXPECT_EXIT(Real(kLargestReal) + Real(1e26), ::testing::ExitedWithCode(205), "");
  EXPECT_EXIT(Real(-1e38) - Real(1e38), ::testing::ExitedWithCode(205), "");
  EXPECT_EXIT(Real(1e30) / Real(1e-30), ::testing::ExitedWithCode(205), "");
  EXPECT_EXIT(Real(2e38), ::testing::ExitedWithCode(205), "");
  EXPECT_EXIT(square(Real(2e19)), ::testing::ExitedWithCode(205), "");
  EXPECT_EXIT(exponential(Real(88.03)), ::testing::ExitedWithCode(205), "");
  EXPECT_EXIT(exponential(Real(-88.03)), ::testing::ExitedWithCode(205), "");
  EXPECT_EXIT(exponential(Real(88.029691931113)), ::testing::ExitedWithCode(205), "");
  EXPECT_EXIT(naturalLog(Real(0)), ::testing::ExitedWithCode(207), "");
  EXPECT_EXIT(naturalLog(Real(-1)), ::testing::ExitedWithCode(207), "");
  EXPECT_EXIT(squareRoot(Real(-1e-30)), ::testing::ExitedWithCode(207), "");
}

// A handler that ends with the fault number less 160 (200 gives 40), so that
// the exit code tells which fault reached it; and one that returns, as no
// handler should.
void endWithFaultNumber(uint16_t faultNumber) { platform::endProcess(uint8_t(faultNumber - 160)); }
int returnedFaults = 0;
void returnAtOnce(uint16_t) { ++returnedFaults; }

TEST_F(RealDeathTest, AnInstalledHandlerAnswersEveryFault) {
  auto faultWithHandler = [](FaultHandler handler, void (*operation)()) {
    installFaultHandler(handler);
    operation();
  };
  EXPECT_EXIT(faultWithHandler(endWithFaultNumber, [] { Real(1) / Real(0); }),
              ::testing::ExitedWithCode(40), "");
  EXPECT_EXIT(faultWithHandler(endWithFaultNumber, [] { exponential(Real(89)); }),
              ::testing::ExitedWithCode(45), "");
  EXPECT_EXIT(faultWithHandler(endWithFaultNumber, [] { squareRoot(Real(-1)); }),
              ::testing::ExitedWithCode(47), "");
  EXPECT_EXIT(faultWithHandler(endWithFaultNumber, [] { Real(2e38); }),
              ::testing::ExitedWithCode(45), "");
  // nullptr sets the frame's fault stop back.
  EXPECT_EXIT(faultWithHandler(nullptr, [] { naturalLog(Real(0)); }),
              ::testing::ExitedWithCode(207), "");
  // A handler that returns does not let the formula go on: the fault stop
  // follows it.
  EXPECT_EXIT(faultWithHandler(returnAtOnce, [] {
                Real(1) / Real(0);
                if (returnedFaults == 1) platform::endProcess(1);
              }),
              ::testing::ExitedWithCode(200), "");
}

TEST(Real, AnInstalledHandlerIsNotCalledWithoutAFault) {
  installFaultHandler(endWithFaultNumber);
  EXPECT_EQ((Real(1) / Real(4)).value(), 0.25);
  EXPECT_EQ(squareRoot(Real(4)).value(), 2.0);
  installFaultHandler(nullptr);
}

}  // namespace
