// The dynamic figures from their definitions, the records that cannot be
// judged, and coherent test frequencies.
#include "characterise/sine_figures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

TEST(SineFigures, TextbookValues) {
  // An ideal 16-bit converter's full-scale sine: noise 1/sqrt 12 code,
  // SINAD 6.02 N + 1.76 dB, ENOB N both ways.
  const double q = 1 / std::sqrt(12.0);
  const double sinad = SignalToNoiseDb(32768, q);
  EXPECT_NEAR(sinad, 6.0206 * 16 + 1.7609, 1e-3);
  EXPECT_NEAR(EnobOfNoise(q), 16, 1e-12);
  EXPECT_NEAR(EnobOfSinad(sinad), 16, 0.01);  // 1.76 and 6.02 are rounded
  // Twice the noise costs one bit and 6.02 dB; half the amplitude costs
  // the SINAD ENOB a bit and leaves the 1241 ENOB alone.
  EXPECT_NEAR(EnobOfNoise(2 * q), 15, 1e-12);
  EXPECT_NEAR(EnobOfSinad(SignalToNoiseDb(16384, q)), 15, 0.01);
  EXPECT_NEAR(LevelDbc(1, 1000), -60, 1e-12);
  EXPECT_NEAR(NoiseDbUncertainty(50), 20 / std::log(10.0) / 10, 1e-12);
}

TEST(SineFigures, DistortionOfHarmonics) {
  HarmonicFit fit{};
  fit.harmonics = 4;
  fit.amplitude[1] = 1000;
  fit.amplitude[2] = 3;  // 3 and 4 give a root sum of 5: -46.02 dBc
  fit.amplitude[3] = 4;
  fit.amplitude[4] = 0;
  EXPECT_NEAR(ThdDbc(fit), 20 * std::log10(5.0 / 1000), 1e-9);
  EXPECT_EQ(LargestHarmonic(fit), 3);
  fit.harmonics = 1;
  EXPECT_EQ(LargestHarmonic(fit), 0);
  EXPECT_TRUE(std::isinf(ThdDbc(fit)));
  EXPECT_EQ(HarmonicsBelowHalfRate(13, 80000), kMaxHarmonics);
  EXPECT_EQ(HarmonicsBelowHalfRate(13, 100), 3);  // 39 Hz < 50 Hz < 52 Hz
  EXPECT_EQ(HarmonicsBelowHalfRate(30, 100), 1);
}

TEST(SineFigures, RecordsThatCannotBeJudged) {
  struct Case {
    bool fitted;
    uint64_t clipped;
    double frequency, amplitude, span, rate;
    SineVerdict verdict;
  } cases[] = {
      {true, 0, 13, 100, 5, 80000, SineVerdict::kJudged},
      {true, 0, 0.6, 100, 5, 1000, SineVerdict::kJudged},         // three periods
      {true, 0, 0.5, 100, 5, 1000, SineVerdict::kTooFewPeriods},  // 2.5
      {true, 0, 400, 100, 5, 1000, SineVerdict::kJudged},         // 0.4 of the rate
      {true, 0, 401, 100, 5, 1000, SineVerdict::kNearHalfRate},
      {true, 0, 13, 9.9, 5, 80000, SineVerdict::kNoSine},  // under 10 times the residual
      {false, 0, 0, 100, 5, 1000, SineVerdict::kNoSine},
      {false, 12, 0, 100, 5, 1000, SineVerdict::kClips},  // clipping said first
      {true, 1, 13, 100, 5, 80000, SineVerdict::kClips},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    SineFit fit{};
    fit.ok = c.fitted;
    fit.frequency = c.frequency;
    fit.amplitude = c.amplitude;
    fit.residualRms = 1;
    EXPECT_EQ(JudgeSineRecord(fit, c.clipped, c.span, c.rate), c.verdict);
  }
  EXPECT_STREQ(SineVerdictText(SineVerdict::kJudged), "");
  EXPECT_NE(std::string(SineVerdictText(SineVerdict::kClips)).find("--generator"),
            std::string::npos);
}

TEST(SineFigures, CoherentFrequenciesHoldWholeOddPeriods) {
  double hz[4];
  uint64_t periods[4];
  // 1000 a second for 4096 readings: steps of 0.244 Hz; 13 Hz lies at J
  // 53.2, and every odd J is prime to 4096.
  ASSERT_EQ(CoherentFrequencies(1000, 4096, 13, hz, periods, 4), 4);
  const uint64_t expected[] = {51, 53, 55, 57};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(periods[i], expected[i]);
    EXPECT_DOUBLE_EQ(hz[i], expected[i] * 1000.0 / 4096);
  }
  // 5000 readings: J may share no factor 5 with them (55 is left out).
  ASSERT_EQ(CoherentFrequencies(1000, 5000, 11, hz, periods, 4), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(std::gcd(periods[i], uint64_t{5000}), 1u) << periods[i];
  EXPECT_EQ(periods[0], 51u);
  EXPECT_EQ(periods[3], 59u);
  // Near 0 Hz only the ones above.
  EXPECT_EQ(CoherentFrequencies(1000, 4096, 0.1, hz, periods, 4), 2);
  EXPECT_EQ(periods[0], 1u);
  EXPECT_EQ(CoherentFrequencies(0, 4096, 13, hz, periods, 4), 0);
}

}  // namespace
