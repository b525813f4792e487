// The fits of the test signals on uneven times with gaps, against the
// signals they were made from.
#include "characterise/level_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Readings about 12 us apart with a jitter of +-4 us, no readings in
// [gapFrom, gapTo) seconds, and with `busy` a gap of up to 2 ms in about
// one spacing in 300, as a loaded machine makes.
std::vector<double> UnevenTimes(size_t n, double gapFrom, double gapTo, bool busy = false) {
  std::vector<double> t;
  uint64_t state = 12345;
  double now = 0.0;
  while (t.size() < n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    double u = static_cast<double>(state >> 11) / 9007199254740992.0;
    now += 12e-6 + 8e-6 * (u - 0.5);
    if (busy && u * 300 < 1.0) now += 2e-3 * u * 300;
    if (now >= gapFrom && now < gapTo) now = gapTo;
    t.push_back(now);
  }
  return t;
}

int Clip(double level) {
  return static_cast<int>(std::fmin(65535.0, std::fmax(0.0, std::floor(level + 0.5))));
}

struct SineCase {
  const char* what;
  double frequency, amplitude, offset, phase;
  double gapFrom, gapTo;
};

TEST(LevelFit, SineOnUnevenTimesWithGapsGivesItsFrequencyAndLevels) {
  const SineCase cases[] = {
      {"within the range", 7.3, 30000.0, 32768.0, 0.3, 1e9, 1e9},
      {"over full scale, clipped", 7.3, 33423.0, 32760.0, -1.0, 1e9, 1e9},
      {"a gap of two periods", 7.3, 33423.0, 32768.0, 2.0, 0.40, 0.68},
      {"slow, a gap of half a period", 1.1, 33000.0, 32768.0, 0.0, 0.5, 0.95},
  };
  for (const SineCase& c : cases) {
    std::vector<double> t = UnevenTimes(300000, c.gapFrom, c.gapTo);
    std::vector<int> codes;
    for (double s : t)
      codes.push_back(Clip(c.amplitude * std::sin(kTwoPi * c.frequency * s + c.phase) + c.offset));
    std::vector<double> levels(t.size());
    SineLevels fit = FitSineLevels(t.data(), codes.data(), t.size(), levels.data());
    ASSERT_TRUE(fit.ok) << c.what;
    EXPECT_NEAR(fit.frequency, c.frequency, 1e-6 * c.frequency) << c.what;
    EXPECT_NEAR(fit.amplitude, c.amplitude, 0.01) << c.what;
    EXPECT_NEAR(fit.offset, c.offset, 0.01) << c.what;
    EXPECT_NEAR(fit.residualSigma, 1.4826 * 0.25, 0.01) << c.what;  // the rounding alone
    for (size_t i = 0; i < t.size(); i += 997)
      ASSERT_NEAR(levels[i],
                  c.amplitude * std::sin(kTwoPi * c.frequency * t[i] + c.phase) + c.offset, 0.02)
          << c.what << " at " << t[i];
  }
}

TEST(LevelFit, NoSineInASteadyLevelOrTooShortARecord) {
  std::vector<double> t = UnevenTimes(5000, 1e9, 1e9);
  std::vector<int> steady(t.size(), 40000), part;
  for (double s : t) part.push_back(Clip(30000 * std::sin(kTwoPi * 7.3 * s) + 32768));  // 0.06 s
  std::vector<double> levels(t.size(), -1.0);
  EXPECT_FALSE(FitSineLevels(t.data(), steady.data(), t.size(), levels.data()).ok);
  EXPECT_FALSE(FitSineLevels(t.data(), part.data(), t.size(), levels.data()).ok);
  EXPECT_EQ(levels[0], -1.0);
}

// A triangle of 0.3 Hz, 5.1/5 of full scale, so it clips at both turns.
double Triangle(double s) {
  double phase = std::fmod(0.3 * s + 0.25, 1.0);  // starts at the middle, rising
  double unit = phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
  return 32768.0 + 33423.0 * unit;
}

TEST(LevelFit, TriangleSweepsAreLinesAndTheTurnsTheNearerLine) {
  for (bool busy : {false, true}) {
    std::vector<double> t =
        UnevenTimes(600000, 2.0, 2.9, busy);  // 7.2 s: four sweeps, one cut by a gap
    std::vector<int> codes;
    for (double s : t) codes.push_back(Clip(Triangle(s)));
    std::vector<double> levels(t.size());
    SweepLevels fit = FitSweepLevels(t.data(), codes.data(), t.size(), levels.data());
    ASSERT_TRUE(fit.ok);
    // Falling to the gap, which hides the bottom turn; rising, falling,
    // rising. The half-sweeps at either end cover too little of the range.
    if (!busy) {
      EXPECT_EQ(fit.sweeps, 4);
    }
    EXPECT_NEAR(fit.residualSigma, 1.4826 * 0.25, 0.01);  // the rounding alone
    size_t levelled = 0;
    for (size_t i = 0; i < t.size(); ++i) {
      if (std::isnan(levels[i])) continue;
      ++levelled;
      ASSERT_NEAR(levels[i], Triangle(t[i]), 0.05) << t[i];
    }
    EXPECT_EQ(levelled, fit.levelled);
    // The readings after the last sweep's run have no line to follow.
    EXPECT_TRUE(std::isnan(levels.back()));
    EXPECT_GT(levelled, t.size() * 7 / 10);
  }
}

}  // namespace
