// The largest spur of an evenly spaced record through the window.
#include "characterise/sine_spur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

TEST(SineSpectrum, WindowIsOneInTheMiddleAndNoneAtTheEnds) {
  EXPECT_NEAR(BlackmanHarris7(500, 1000), 1.0, 1e-12);
  EXPECT_NEAR(BlackmanHarris7(0, 1000), 0.0, 1e-7);  // the terms as published
  EXPECT_NEAR(BlackmanHarris7(250, 1000), BlackmanHarris7(750, 1000), 1e-12);
}

// A spur 100 dB under a sine of 10,000 between two bins, beside the noise
// floor of a converter, is found at its frequency and level; a spur near 0
// Hz or in the excluded sine's lobe is not taken.
TEST(SineSpectrum, FindsTheSpurAtItsLevel) {
  const int n = 10000;
  const double interval = 1e-3;
  std::mt19937_64 random(9);
  std::normal_distribution<double> gauss(0, 1e-3);
  struct Case {
    double spurHz, spurAmplitude;
  } cases[] = {{123.4567, 0.1}, {301.0, 0.03}, {77.77, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spurHz);
    std::vector<double> values(n);
    for (int i = 0; i < n; ++i) {
      const double t = i * interval;
      values[i] = c.spurAmplitude * std::cos(2 * kPi * c.spurHz * t + 0.3) + gauss(random) +
                  5 * std::cos(2 * kPi * 13.01 * t) + 7;  // a leftover of the sine, an offset
    }
    const Spur spur = LargestSpur(values, interval, 13.0);
    ASSERT_TRUE(spur.found);
    EXPECT_NEAR(spur.frequency, c.spurHz, 0.05);
    EXPECT_NEAR(20 * std::log10(spur.amplitude / c.spurAmplitude), 0, 0.2);
  }
  EXPECT_FALSE(LargestSpur(std::vector<double>(20, 1.0), interval, 13).found);
  EXPECT_FALSE(LargestSpur(std::vector<double>(n, 1.0), 0, 13).found);
}

}  // namespace
