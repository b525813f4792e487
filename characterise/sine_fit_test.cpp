// Sine fits on irregular instants: exact records give back their sine, noisy
// ones their uncertainties.
#include "characterise/sine_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

struct Record {
  std::vector<double> seconds, values;
};

// Instants from `start`, `spacing` apart on average, each moved by up to
// `jitter` of a spacing, with a gap of `gapReadings` left out at a third of
// the record.
std::vector<double> Instants(int readings, double start, double spacing, double jitter,
                             int gapReadings, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> shift(-jitter / 2, jitter / 2);
  std::vector<double> seconds;
  for (int i = 0; i < readings + gapReadings; ++i) {
    if (i >= readings / 3 && i < readings / 3 + gapReadings) continue;
    seconds.push_back(start + spacing * (i + shift(random)));
  }
  return seconds;
}

// A sine with harmonics: amplitude[k] cos(2 pi k f t + phase[k]) for k >= 1,
// plus offset and white noise of `noise` RMS.
Record Sampled(const std::vector<double>& seconds, double frequency,
               const std::vector<double>& amplitude, const std::vector<double>& phase,
               double offset, double noise, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> gauss(0, noise);
  Record r{seconds, {}};
  for (double t : seconds) {
    double y = offset + (noise > 0 ? gauss(random) : 0);
    for (size_t k = 1; k < amplitude.size(); ++k) {
      y += amplitude[k] * std::cos(2 * kPi * k * frequency * t + phase[k]);
    }
    r.values.push_back(y);
  }
  return r;
}

Record PureSine(const std::vector<double>& seconds, double frequency, double amplitude,
                double phase, double offset) {
  return Sampled(seconds, frequency, {0, amplitude}, {0, phase}, offset, 0, 0);
}

TEST(SineFit, ExactRecordsGiveBackTheirSine) {
  struct Case {
    const char* what;
    double start, spacing, jitter;
    int gap;
    double frequency, amplitude, phase, offset;
  } cases[] = {
      {"even", 0, 1e-3, 0, 0, 13, 29491, 0.7, 12.5},
      {"irregular with a gap", 0, 1e-3, 0.9, 300, 13, 29491, -2.9, -100},
      {"far from t = 0", 1000, 1e-4, 0.5, 50, 51.3, 1.5, 3.1, 0.25},
      {"near the reading rate's half", 0, 1e-3, 0.3, 0, 447, 100, 1.0, 0},
      {"under two periods", 0, 1e-3, 0.5, 0, 1.7, 10, -0.3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Record r = PureSine(Instants(1000, c.start, c.spacing, c.jitter, c.gap, 1), c.frequency,
                              c.amplitude, c.phase, c.offset);
    const SineFit three = FitSine3(r.seconds, r.values, c.frequency);
    ASSERT_TRUE(three.ok);
    EXPECT_NEAR(three.amplitude, c.amplitude, 1e-9 * c.amplitude);
    EXPECT_NEAR(three.phase, c.phase, 1e-6);
    EXPECT_NEAR(three.offset, c.offset, 1e-9 * c.amplitude);
    EXPECT_LT(three.residualRms, 1e-9 * c.amplitude);
    EXPECT_EQ(three.frequencySigma, 0);
    // Started a fifth of a period across the record off.
    const double span = r.seconds.back() - r.seconds.front();
    const SineFit four = FitSine4(r.seconds, r.values, c.frequency + 0.2 / span);
    ASSERT_TRUE(four.ok);
    EXPECT_NEAR(four.frequency, c.frequency, 1e-9 * c.frequency);
    EXPECT_NEAR(four.amplitude, c.amplitude, 1e-8 * c.amplitude);
    EXPECT_NEAR(four.phase, c.phase, 1e-5);
    EXPECT_NEAR(four.offset, c.offset, 1e-8 * c.amplitude);
    EXPECT_LT(four.residualRms, 1e-7 * c.amplitude);
    EXPECT_GT(four.steps, 1);
    EXPECT_LE(four.steps, kSineFitMaxSteps);
    for (size_t i = 0; i < r.seconds.size(); i += 97) {
      EXPECT_NEAR(SineAt(four, r.seconds[i]), r.values[i], 1e-7 * c.amplitude);
    }
  }
}

// Over many records of the same sine with fresh noise, the spread of each
// fitted figure is what the fit says its uncertainty is, and agrees with
// the textbook figures for N readings evenly spread over a span T:
// amplitude sigma sqrt(2/N), offset sigma/sqrt(N), frequency
// sigma sqrt(24/N) / (2 pi A T).
TEST(SineFit, UncertaintiesMatchTheSpreadOfRepeatedRecords) {
  const int kRecords = 300, kReadings = 2000;
  const double f = 7.3, amplitude = 100, noise = 2;
  const std::vector<double> seconds = Instants(kReadings, 5, 1e-3, 0.8, 0, 2);
  double sum[4] = {}, sum2[4] = {}, reported[4] = {};
  for (int record = 0; record < kRecords; ++record) {
    const Record r = Sampled(seconds, f, {0, amplitude}, {0, 0.4}, 1, noise, 100 + record);
    const SineFit fit = FitSine4(r.seconds, r.values, EstimateSineFrequency(r.seconds, r.values));
    ASSERT_TRUE(fit.ok);
    const double figure[4] = {fit.frequency, fit.amplitude, fit.phase, fit.offset};
    const double sigma[4] = {fit.frequencySigma, fit.amplitudeSigma, fit.phaseSigma,
                             fit.offsetSigma};
    for (int i = 0; i < 4; ++i) {
      sum[i] += figure[i];
      sum2[i] += figure[i] * figure[i];
      reported[i] += sigma[i] / kRecords;
    }
  }
  const double span = seconds.back() - seconds.front();
  const double textbook[4] = {noise * std::sqrt(24.0 / kReadings) / (2 * kPi * amplitude * span),
                              noise * std::sqrt(2.0 / kReadings), -1, noise / std::sqrt(kReadings)};
  const char* names[4] = {"frequency", "amplitude", "phase", "offset"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(names[i]);
    const double mean = sum[i] / kRecords;
    const double spread = std::sqrt(sum2[i] / kRecords - mean * mean);
    // 300 records know a standard deviation to about 4 %.
    EXPECT_NEAR(reported[i], spread, 0.15 * spread);
    if (textbook[i] > 0) {
      EXPECT_NEAR(reported[i], textbook[i], 0.05 * textbook[i]);
    }
  }
  EXPECT_NEAR(sum[0] / kRecords, f, 3 * reported[0] / std::sqrt(kRecords));
}

TEST(SineFit, RecordsThatCannotBeFittedAreRefused) {
  const std::vector<double> seconds = Instants(100, 0, 1e-3, 0.5, 0, 3);
  const Record r = PureSine(seconds, 10, 1, 0, 0);
  EXPECT_FALSE(FitSine3(r.seconds, r.values, 0).ok);  // a cosine of 0 Hz is the offset
  const std::span<const double> t(r.seconds), y(r.values);
  EXPECT_FALSE(FitSine3(t.first(3), y.first(3), 10).ok);
  EXPECT_FALSE(FitSine4(t.first(4), y.first(4), 10).ok);
  const std::vector<double> sameInstant(20, 1.0), levels(20, 3.0);
  EXPECT_FALSE(FitSine3(sameInstant, levels, 10).ok);
  EXPECT_FALSE(FitSine4(sameInstant, levels, 10).ok);
  EXPECT_FALSE(FitSine3(t, y.first(50), 10).ok);  // lengths differ
}

TEST(SineFit, FrequencyEstimateFromCrossings) {
  const std::vector<double> seconds = Instants(5000, 2, 1e-3, 0.9, 400, 4);
  const Record sine = Sampled(seconds, 13, {0, 1000}, {0, 1}, 50, 20, 5);
  EXPECT_NEAR(EstimateSineFrequency(sine.seconds, sine.values), 13, 13e-3);
  const Record slow = PureSine(seconds, 0.15, 1000, 0, 0);  // under one period
  EXPECT_EQ(EstimateSineFrequency(slow.seconds, slow.values), 0);
  EXPECT_EQ(EstimateSineFrequency({}, {}), 0);
}

TEST(SineFit, HarmonicsOfAKnownDistortion) {
  const std::vector<double> seconds = Instants(4000, 0, 1e-3, 0.9, 200, 6);
  const std::vector<double> amplitude = {0, 1000, 3, 0.5, 0.02};
  const std::vector<double> phase = {0, 0.3, -1, 2, 0.5};
  const Record r = Sampled(seconds, 9.5, amplitude, phase, 7, 0, 0);
  const HarmonicFit fit = FitHarmonics(r.seconds, r.values, 9.5, 6);
  ASSERT_TRUE(fit.ok);
  EXPECT_EQ(fit.harmonics, 6);
  EXPECT_NEAR(fit.offset, 7, 1e-9);
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(fit.amplitude[k], k < 5 ? amplitude[k] : 0, 1e-8);
  }
  EXPECT_LT(fit.residualRms, 1e-8);
  // Noise puts a floor under every level, and each level's uncertainty says
  // how high: about noise sqrt(2/N).
  const Record noisy = Sampled(seconds, 9.5, amplitude, phase, 7, 1, 7);
  const HarmonicFit rough = FitHarmonics(noisy.seconds, noisy.values, 9.5, 20);
  ASSERT_TRUE(rough.ok);
  EXPECT_EQ(rough.harmonics, kMaxHarmonics);
  const double floor = std::sqrt(2.0 / seconds.size());
  EXPECT_NEAR(rough.amplitudeSigma[3], floor, 0.1 * floor);
  EXPECT_NEAR(rough.amplitude[2], 3, 4 * floor);
  EXPECT_NEAR(rough.residualRms, 1, 0.05);
  EXPECT_FALSE(FitHarmonics(std::span(seconds).first(5), std::span(r.values).first(5), 9.5, 2).ok);
}

}  // namespace
