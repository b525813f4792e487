// The figures a scan takes from one input's readings in order.
#include "characterise/settling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "capture/stats.h"

namespace {

// `count` readings alternating level and level + 1, after `lead`.
std::vector<double> Settled(double level, int count, std::vector<double> lead = {}) {
  std::vector<double> codes = lead;
  for (int i = 0; i < count; ++i) codes.push_back(level + i % 2);
  return codes;
}

// The figures of `codes` taken 12 us apart at `averaging`.
InputScan Scan(const std::vector<double>& codes, int averaging = 1, double previous = NAN) {
  std::vector<double> seconds;
  for (size_t i = 0; i < codes.size(); ++i) seconds.push_back(12e-6 * i);
  return ScanFigures(codes.data(), seconds.data(), static_cast<int>(codes.size()), averaging,
                     previous);
}

TEST(Settling, StepFromThePreviousInput) {
  std::vector<double> codes = Settled(40000, 22, {30000, 39900});
  InputScan s = Scan(codes, 1, 30000.5);
  EXPECT_EQ(s.readings, 24);
  EXPECT_DOUBLE_EQ(s.meanCode, 40000.5);
  EXPECT_DOUBLE_EQ(s.sigmaCodes, 0.5);
  EXPECT_EQ(s.peakToPeakCodes, 1);
  EXPECT_DOUBLE_EQ(s.noiseFree, 16.0);
  ASSERT_EQ(s.firstCount, 3);
  EXPECT_DOUBLE_EQ(s.first[0], -10000.5);
  EXPECT_DOUBLE_EQ(s.first[1], -100.5);
  EXPECT_DOUBLE_EQ(s.first[2], -0.5);
  EXPECT_EQ(s.settleReadings, 2);
  EXPECT_EQ(s.settleConversions, 2);
  EXPECT_EQ(s.flags, 0u);
  // The first reading is the old input's conversion; the second kept 1 %
  // of the 10,000-code step, so within one 12 us conversion tau is at most
  // 12 us / ln(1 / 1 %).
  EXPECT_NEAR(s.residue[0], 1.0, 1e-4);
  EXPECT_NEAR(s.residue[1], 100.5 / 10000, 1e-12);
  EXPECT_DOUBLE_EQ(s.residueSigma, 0.5 / 10000);
  EXPECT_NEAR(s.timeConstantAtMost, 12e-6 / std::log(10000 / 100.5), 1e-12);
  // Above averaging 1 a reading mixes conversions: no time constant, and
  // the conversions to throw away are a bound.
  s = Scan(codes, 16, 30000.5);
  EXPECT_EQ(s.timeConstantAtMost, 0.0);
  EXPECT_EQ(s.settleConversions, 32);
  // No input before: no residue.
  s = Scan(codes);
  EXPECT_TRUE(std::isnan(s.residue[1]));
}

struct FlagCase {
  const char* name;
  std::vector<double> codes;
  unsigned flags;
  int settle;
};

std::vector<double> Drifting() {
  std::vector<double> codes;
  for (int i = 0; i < 40; ++i) codes.push_back(20000 + 50 * i);
  return codes;
}

TEST(Settling, Flags) {
  const FlagCase cases[] = {
      {"settled at once", Settled(12345, 10), 0, 0},
      {"at 0 V: a short or a true 0 V", Settled(32767, 10), kFlagZero, 0},
      {"one reading at the top", Settled(65534, 10), kFlagClipped, 0},
      {"one at the bottom", Settled(0, 10), kFlagClipped, 0},
      // 50 codes a reading: the second half's mean is reached only in it,
      // and its sigma is many times its successive readings' noise.
      {"drifting", Drifting(), kFlagMoving, 28},
      {"not settled in the first half",
       Settled(500, 10, {900, 880, 860, 840, 820, 800, 780, 760, 740, 720, 700, 680}), kFlagOpen,
       12},
      {"time-outs left out", Settled(500, 6, {kNoCode, 9000, kNoCode}), 0, 1},
      // Exact means: the clipping is of the codes the console floors them to.
      {"an exact mean below code 1 floors to 0", Settled(0.3, 10), kFlagClipped, 0},
      {"one just below the top floors to 65534", Settled(65533.95, 10), 0, 0},
  };
  for (const FlagCase& c : cases) {
    InputScan s = Scan(c.codes);
    EXPECT_EQ(s.flags, c.flags) << c.name;
    EXPECT_EQ(s.settleReadings, c.settle) << c.name;
  }
}

// Exact means keep their fractions in the mean, sigma and offsets; the peak
// to peak is of the floored codes, as the noise figures take it.
TEST(Settling, ExactMeansAndTheirFlooredCodes) {
  std::vector<double> codes;
  for (int i = 0; i < 20; ++i) codes.push_back(i % 2 ? 1000.9 : 1000.2);
  InputScan s = Scan(codes, 16);
  EXPECT_NEAR(s.meanCode, 1000.55, 1e-9);
  EXPECT_NEAR(s.sigmaCodes, 0.35, 1e-9);
  EXPECT_NEAR(s.first[0], -0.35, 1e-9);
  EXPECT_EQ(s.peakToPeakCodes, 0);  // both floor to 1000
  EXPECT_DOUBLE_EQ(s.noiseFree, 16.0);
  EXPECT_EQ(s.flags, 0u);
}

TEST(Settling, NoReadings) {
  InputScan s = Scan({kNoCode, kNoCode});
  EXPECT_EQ(s.readings, 0);
  EXPECT_EQ(s.flags, 0u);
}

}  // namespace
