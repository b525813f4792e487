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

TEST(NoiseFigures, NoSpreadClaimsNoMoreThanTheWordAndSaysWhy) {
  ResetCaptureStats(stats);
  for (int i = 0; i < 9; ++i) AddReading(stats, 100, 0);
  NoiseFigures f = NoiseOf(Summarize(stats));
  EXPECT_EQ(f.sigmaCodes, 0.0);
  EXPECT_TRUE(f.quantised);
  for (double bits : {f.enob, f.effRes, f.noiseFree, f.noiseFreePeak, f.effResBlocks})
    EXPECT_EQ(bits, 16.0);
  // A ninth of the readings a code higher: sigma 0.31 code, where
  // log2(FSR / sigma) would say 17.7 bits.
  ResetCaptureStats(stats);
  for (int i = 0; i < 90; ++i) AddReading(stats, 100 + (i % 9 == 0), 0);
  f = NoiseOf(Summarize(stats));
  EXPECT_NEAR(f.sigmaCodes, std::sqrt(8.0) / 9, 1e-9);
  EXPECT_TRUE(f.quantised);
  EXPECT_EQ(f.effRes, 16.0);
  EXPECT_EQ(f.effResSigma, 0.0);
  EXPECT_NEAR(f.noiseFree, std::log2(65536 / (6.6 * f.sigmaCodes)), 1e-9);
  EXPECT_EQ(f.noiseFreePeak, 16.0);  // one code peak to peak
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

// sqrt(white^2 + 1/12): what a floored reading shows of white noise.
double Rounded(double white) {
  return std::sqrt(white * white + 1.0 / 12.0);
}

TEST(NoiseFigures, RecommendedAveragingFollowsTheNoiseNotTheRounding) {
  const struct {
    const char* name;
    double sigma[7];  // codes at averaging 1, 2, 4 ... 64
    int expected;
    AveragingReason reason;
  } cases[] = {
      {"white, above half a code throughout",
       {Rounded(8), Rounded(5.657), Rounded(4), Rounded(2.828), Rounded(2), Rounded(1.414),
        Rounded(1)},
       6,
       AveragingReason::kEveryStepHelps},
      // White noise of 2 codes at 1 is 0.354 at 32.
      {"white, below half a code at 32",
       {Rounded(2), Rounded(1.414), Rounded(1), Rounded(0.707), Rounded(0.5), Rounded(0.354),
        Rounded(0.25)},
       5,
       AveragingReason::kBelowHalfCode},
      // 2.6 against white's 2.0 at 16: 29 % above.
      {"a flicker floor from 16",
       {8.0, 5.7, 4.1, 3.0, 2.6, 2.5, 2.5},
       4,
       AveragingReason::kNotWhite},
      // Every reading one code from 16 on: the rounding's floor is not a
      // reason to average on (white noise of 2.2 codes is 0.39 at 32).
      {"quantised", {2.2, 1.58, 1.14, 0.65, 0.3, 0.0, 0.0}, 5, AveragingReason::kBelowHalfCode},
  };
  int n[] = {1, 2, 4, 8, 16, 32, 64};
  uint64_t readings[] = {4096, 4096, 4096, 4096, 4096, 4096, 4096};
  for (const auto& c : cases) {
    Recommendation r = RecommendedAveraging(n, c.sigma, readings, 7);
    EXPECT_EQ(r.index, c.expected) << c.name;
    EXPECT_EQ(r.reason, c.reason) << c.name;
  }
  EXPECT_EQ(RecommendedAveraging(n, cases[0].sigma, readings, 0).index, -1);
  EXPECT_EQ(RecommendedAveraging(n, cases[0].sigma, readings, 1).index, 0);
}

TEST(NoiseFigures, FlooredMeanBias) {
  EXPECT_EQ(FlooredBiasCodes(1), 0.0);
  EXPECT_NEAR(FlooredBiasCodes(16), -15.0 / 32, 1e-12);
  EXPECT_NEAR(FlooredBiasCodes(256), -255.0 / 512, 1e-12);
}

}  // namespace
