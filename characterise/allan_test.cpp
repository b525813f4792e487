// The overlapping Allan deviation against hand-computed records, and
// against white noise, whose deviation falls as 1/sqrt(tau).
#include "characterise/allan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

TEST(Allan, AlternatingReadingsAverageAwayAtTwo) {
  double y[] = {1, -1, 1, -1, 1, -1, 1, -1};
  AllanPoint p[kMaxAllanPoints];
  ASSERT_EQ(OverlappingAllan(y, 8, 0.001, p), 3);  // m = 1, 2, 4: 2m readings at most
  EXPECT_NEAR(p[0].sigma, std::sqrt(2.0), 1e-12);  // each difference is 2: 4 / 2
  EXPECT_NEAR(p[0].tau, 0.001, 1e-15);
  EXPECT_NEAR(p[1].sigma, 0.0, 1e-12);  // every pair's mean is 0
  EXPECT_EQ(p[2].m, 4u);
  EXPECT_EQ(AllanMinimum(p, 3), 1);
}

TEST(Allan, RampGrowsWithTauAndVanishesWhenDetrended) {
  std::vector<double> y(9);
  for (int i = 0; i < 9; ++i) y[i] = 0.5 + 2.0 * i;
  AllanPoint p[kMaxAllanPoints];
  ASSERT_EQ(OverlappingAllan(y.data(), 9, 1.0, p), 3);
  // Means m readings apart differ by 2m: sigma = 2m / sqrt(2).
  EXPECT_NEAR(p[0].sigma, std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(p[1].sigma, 2 * std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(p[2].sigma, 4 * std::sqrt(2.0), 1e-12);
  Line line = FitLine(y.data(), 9);
  EXPECT_NEAR(line.slope, 2.0, 1e-12);
  EXPECT_NEAR(line.offset, 0.5, 1e-12);
  RemoveLine(y.data(), 9, line);
  OverlappingAllan(y.data(), 9, 1.0, p);
  EXPECT_NEAR(p[2].sigma, 0.0, 1e-12);
}

TEST(Allan, TooShortARecordHasNoPoint) {
  double y[] = {1, 2};
  AllanPoint p[kMaxAllanPoints];
  EXPECT_EQ(OverlappingAllan(y, 1, 1.0, p), 0);
  EXPECT_EQ(OverlappingAllan(y, 2, 1.0, p), 1);
  EXPECT_EQ(AllanMinimum(p, 0), -1);
  EXPECT_EQ(FitLine(y, 1).slope, 0.0);
}

TEST(Allan, WhiteNoiseFallsAsOneOverRootTauInsideItsInterval) {
  std::mt19937_64 generator(47);
  std::normal_distribution<double> normal(4.096, 1e-5);
  std::vector<double> y(1 << 16);
  for (double& v : y) v = normal(generator);
  AllanPoint p[kMaxAllanPoints];
  int count = OverlappingAllan(y.data(), y.size(), 0.001, p);
  ASSERT_EQ(count, 16);  // m = 1 ... 32768
  for (int i = 0; i < count; ++i) {
    ASSERT_LT(p[i].low, p[i].sigma);
    ASSERT_GT(p[i].high, p[i].sigma);
    // Within three of its one-sigma half-widths while many terms stand
    // behind it (at large tau neighbouring points share their errors).
    double expected = 1e-5 / std::sqrt(static_cast<double>(p[i].m));
    if (p[i].m <= 1024) {
      EXPECT_NEAR(p[i].sigma, expected, 1.5 * (p[i].high - p[i].low)) << p[i].m;
    }
  }
}

TEST(Allan, FreedomAndChiSquare) {
  // Howe, Allan and Barnes for white noise: (3 (N-1) / 2m - 2 (N-2) / N) 4m^2 / (4m^2 + 5).
  EXPECT_NEAR(AllanFreedom(1000, 1), (1498.5 - 1.996) * 4.0 / 9.0, 1e-9);
  EXPECT_EQ(AllanFreedom(10, 8), 1.0);  // never below one
  // Chi-square quantiles (tables): 15.9 % and 84.1 % points for 10 degrees.
  EXPECT_NEAR(ChiSquareQuantile(10, -1.0), 5.68, 0.05);
  EXPECT_NEAR(ChiSquareQuantile(10, 1.0), 14.33, 0.05);
}

}  // namespace
