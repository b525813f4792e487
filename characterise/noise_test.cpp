// The noise figures against hand-computed values, and the rule that picks
// the averaging.
#include "characterise/noise.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

CaptureStats stats;  // too large for the stack

TEST(NoiseFigures, TwoLevelsFiveCodesApart) {
  ResetCaptureStats(stats);
  for (int i = 0; i < 20; ++i) {
    AddReading(stats, 32768, 0);
    AddReading(stats, 32773, 0);
  }
  NoiseFigures f = NoiseOf(Summarize(stats));
  EXPECT_EQ(f.readings, 40u);
  EXPECT_DOUBLE_EQ(f.sigmaCodes, 2.5);
  EXPECT_NEAR(f.sigmaVolts, 2.5 * 0.000152588, 1e-15);
  EXPECT_EQ(f.peakToPeakCodes, 5);
  EXPECT_NEAR(f.effRes, 14.678072, 1e-6);     // log2(65536 / 2.5)
  EXPECT_EQ(f.effResBlocks, 14.5);            // 2.5 codes: two halvings, half a bit back
  EXPECT_NEAR(f.noiseFree, 11.955606, 1e-6);  // log2(65536 / 16.5)
  EXPECT_NEAR(f.enob, 12.885591, 1e-6);       // log2(65536 / (2.5 sqrt 12))
}

TEST(NoiseFigures, NoSpreadClaimsNoMoreThanAnIdealConverter) {
  ResetCaptureStats(stats);
  for (int i = 0; i < 9; ++i) AddReading(stats, 100, 0);
  NoiseFigures f = NoiseOf(Summarize(stats));
  EXPECT_EQ(f.sigmaCodes, 0.0);
  EXPECT_NEAR(f.enob, 16.0, 1e-12);
  EXPECT_NEAR(f.effRes, 17.792481, 1e-6);
  EXPECT_NEAR(f.noiseFree, 15.070015, 1e-6);
  EXPECT_EQ(f.effResBlocks, 16.0);
}

TEST(NoiseFigures, NoReadingsNoFigures) {
  ResetCaptureStats(stats);
  AddReading(stats, kNoCode, 0);
  NoiseFigures f = NoiseOf(Summarize(stats));
  EXPECT_EQ(f.readings, 0u);
  EXPECT_EQ(f.enob, 0.0);
}

TEST(NoiseFigures, SlopeOfWhiteNoiseIsMinusOneHalf) {
  int n[] = {1, 2, 4, 8, 16};
  double white[5], flat[5];
  for (int i = 0; i < 5; ++i) {
    white[i] = 3.0 / std::sqrt(n[i]);
    flat[i] = 0.7;
  }
  EXPECT_NEAR(LogLogSlope(n, white, 5), -0.5, 1e-12);
  EXPECT_NEAR(LogLogSlope(n, flat, 5), 0.0, 1e-12);
  EXPECT_EQ(LogLogSlope(n, white, 1), 0.0);
}

struct RecommendCase {
  const char* name;
  double sigma[7];
  int expected;  // index into 1, 2, 4 ... 64
};

TEST(NoiseFigures, RecommendedAveraging) {
  const RecommendCase cases[] = {
      // Every step gives what white noise gives: the largest averaging.
      {"white", {2.0, 1.41421, 1.0, 0.70711, 0.5, 0.35355, 0.25}, 6},
      // 8 to 16 gains 0.01, under a tenth of the white 0.21.
      {"floor after 8", {2.0, 1.42, 1.0, 0.72, 0.71, 0.69, 0.69}, 3},
      // Rising again counts as no gain at all.
      {"rises after 2", {2.0, 1.42, 1.5, 1.6, 1.7, 1.8, 1.9}, 1},
      // No noise left at 4: nothing to average away beyond it.
      {"zero at 4", {2.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0}, 2},
  };
  int n[] = {1, 2, 4, 8, 16, 32, 64};
  for (const RecommendCase& c : cases)
    EXPECT_EQ(RecommendedAveraging(n, c.sigma, 7), c.expected) << c.name;
  EXPECT_EQ(RecommendedAveraging(n, cases[0].sigma, 0), -1);
  EXPECT_EQ(RecommendedAveraging(n, cases[0].sigma, 1), 0);
}

}  // namespace
