#include "scope/periodic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>

namespace {

// One block of readings as the view takes them: about `rate` a second,
// each spacing up to a fifth longer or shorter at random (a polled bus),
// of amplitude sin(2 pi frequency t) + noise; ends beyond +-5 V clip.
struct Block {
  double seconds = 1.0;
  double rate = 83000;
  double frequency = 13.0;
  double amplitude = 4.5;
  double noise = 0.0003;  // volts RMS, about 2 codes
};

PeriodicReadings readings;

void Take(const Block& b) {
  std::mt19937 random(47);
  std::uniform_real_distribution<double> jitter(0.8, 1.2);
  std::normal_distribution<double> noise(0.0, b.noise);
  StartPeriodic(readings, 0.0, PeriodicHysteresis(-b.amplitude, b.amplitude));
  for (double t = 0; t < b.seconds; t += jitter(random) / b.rate) {
    double volts = b.amplitude * std::sin(2 * std::numbers::pi * b.frequency * t) + noise(random);
    bool clipped = std::abs(volts) > 5.0;
    AddPeriodic(readings, t, clipped ? std::copysign(5.0, volts) : volts, clipped);
  }
}

TEST(Periodic, KeptReadingsSpanTheWholeBlockOnTheirBuffer) {
  Take(Block{});
  EXPECT_GT(readings.count, kMostPeriodicReadings / 2);
  EXPECT_LE(readings.count, kMostPeriodicReadings);
  EXPECT_EQ(readings.stride & (readings.stride - 1), 0) << "a power of two";
  EXPECT_EQ(readings.seconds[0], 0.0);
  EXPECT_GT(readings.seconds[readings.count - 1], 1.0 - 2.0 * readings.stride / 83000);
  for (int i = 1; i < readings.count; ++i)
    ASSERT_GT(readings.seconds[i], readings.seconds[i - 1]) << i;
  EXPECT_EQ(readings.crossings, 12) << "13 periods, the first begun before any reading below";
}

TEST(Periodic, ASineIsFittedWithItsUncertainty) {
  for (double frequency : {13.0, 3.7, 410.0}) {
    Block block;
    block.frequency = frequency;
    Take(block);
    PeriodicFigures p = FitPeriodic(readings);
    ASSERT_EQ(p.verdict, SineVerdict::kJudged) << frequency;
    EXPECT_GT(p.frequencySigma, 0.0);
    EXPECT_LT(std::abs(p.frequency - frequency), 5 * p.frequencySigma + 1e-9) << frequency;
    EXPECT_LT(p.frequencySigma, 1e-4 * frequency);
    EXPECT_GT(p.amplitudeSigma, 0.0);
    EXPECT_LT(std::abs(p.amplitude - 4.5), 5 * p.amplitudeSigma + 1e-9) << frequency;
  }
}

// Where the fit cannot be trusted the rows get no number.
TEST(Periodic, NoFiguresWhereTheFitsAssumptionsFail) {
  struct Case {
    const char* what;
    Block block;
    SineVerdict verdict;
  };
  const Case cases[] = {
      {"a steady input's noise", {1.0, 83000, 13.0, 0.0, 0.0003}, SineVerdict::kNoSine},
      {"a sine lost in noise", {1.0, 83000, 13.0, 0.001, 0.0003}, SineVerdict::kNoSine},
      {"a clipped sine", {1.0, 83000, 13.0, 5.1, 0.0003}, SineVerdict::kClips},
      {"under 3 periods", {1.0, 83000, 2.5, 4.5, 0.0003}, SineVerdict::kTooFewPeriods},
      {"near half the kept readings' rate",
       {1.0, 83000, 1500.0, 4.5, 0.0003},
       SineVerdict::kNearHalfRate},
  };
  for (const Case& c : cases) {
    Take(c.block);
    EXPECT_EQ(FitPeriodic(readings).verdict, c.verdict) << c.what;
  }
}

// Above the kept readings' half rate the fit would find an alias; the
// crossings counted on every reading tell it apart.
TEST(Periodic, AnAliasOfTheKeptReadingsIsNeverFitted) {
  for (double frequency : {2900.0, 5003.0, 9100.0}) {
    Block block;
    block.frequency = frequency;
    Take(block);
    EXPECT_NE(FitPeriodic(readings).verdict, SineVerdict::kJudged) << frequency;
  }
}

TEST(Periodic, NoCrossingsCountedNoFit) {
  Take(Block{});
  readings.crossings = 0;  // a block after a change of input: no middle known
  EXPECT_EQ(FitPeriodic(readings).verdict, SineVerdict::kNoSine);
  StartPeriodic(readings, 0.0, 0.0);
  AddPeriodic(readings, 0.0, -4.0, false);
  AddPeriodic(readings, 0.1, 4.0, false);
  EXPECT_EQ(readings.crossings, 0);
}

TEST(FormatWithSigma, TheDigitsTheUncertaintySupports) {
  struct Case {
    double value, sigma;
    const char* unit;
    const char* text;
  };
  const Case cases[] = {
      {13.000214, 0.000031, "Hz", "13.00021(3) Hz"},
      {4.49987, 0.00012, "V", "4.4999(1) V"},
      {12.7, 0.96, "Hz", "13(1) Hz"},                   // the digit rounds to 10
      {1234.4, 25.0, "Hz", "1234(25) Hz"},              // whole units: the uncertainty in them
      {12.9999914, 0.0000012, "Hz", "12.99999(1) Hz"},  // too long: fewer digits
      {123456789012.0, 1.0, "Hz", "123456789012 Hz"},   // too long even so
      {13.0, 0.0, "Hz", "13.00000(1) Hz"},
  };
  for (const Case& c : cases) {
    char text[32];
    FormatWithSigma(c.value, c.sigma, c.unit, 14, text, sizeof text);
    EXPECT_EQ(std::string(text), c.text) << c.value << " " << c.sigma;
  }
}

}  // namespace
