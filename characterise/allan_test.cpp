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
  EXPECT_EQ(AllanMinimum(p, 3, 1.0), 1);
  EXPECT_EQ(AllanMinimum(p, 3, 0.001), 0);  // only tau up to 1 ms judged
}

TEST(Allan, RampGrowsWithTauAndVanishesWhenDetrended) {
  std::vector<double> y(9), t(9);
  for (int i = 0; i < 9; ++i) {
    y[i] = 0.5 + 2.0 * i;
    t[i] = i;
  }
  AllanPoint p[kMaxAllanPoints];
  ASSERT_EQ(OverlappingAllan(y.data(), 9, 1.0, p), 3);
  // Means m readings apart differ by 2m: sigma = 2m / sqrt(2).
  EXPECT_NEAR(p[0].sigma, std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(p[1].sigma, 2 * std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(p[2].sigma, 4 * std::sqrt(2.0), 1e-12);
  Line line = FitLine(t.data(), y.data(), 9);
  EXPECT_NEAR(line.slope, 2.0, 1e-12);
  RemoveLine(t.data(), y.data(), 9, line);
  OverlappingAllan(y.data(), 9, 1.0, p);
  EXPECT_NEAR(p[2].sigma, 0.0, 1e-12);
}

TEST(Allan, DriftIsRegressedOnTimeSoMissedReadingsDoNotBendIt) {
  // 1 uV/s, read every ms with half the readings of the second half missed:
  // on the index the slope would come out a third higher.
  std::vector<double> t, y;
  for (int i = 0; i < 4000; ++i) {
    if (i >= 2000 && i % 2) continue;
    t.push_back(i * 1e-3);
    y.push_back(4.096 + 1e-6 * i * 1e-3);
  }
  EXPECT_NEAR(FitLine(t.data(), y.data(), t.size()).slope, 1e-6, 1e-15);
}

TEST(Allan, TooShortARecordHasNoPoint) {
  double y[] = {1, 2};
  AllanPoint p[kMaxAllanPoints];
  EXPECT_EQ(OverlappingAllan(y, 1, 1.0, p), 0);
  EXPECT_EQ(OverlappingAllan(y, 2, 1.0, p), 1);
  EXPECT_EQ(AllanMinimum(p, 0, 1.0), -1);
  EXPECT_EQ(FitLine(y, y, 1).slope, 0.0);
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

TEST(Allan, FreedomByNoiseTypeFollowsTheTable) {
  // SP 1065 table 5 for N = 1001 phase points (1000 readings), by hand.
  const struct {
    int type;
    size_t m;
    double freedom;
  } table[] = {
      {kWhiteNoise, 1, (3.0 * 1000 / 2 - 2.0 * 999 / 1001) * 4.0 / 9.0},
      {kWhiteNoise, 16, (3.0 * 1000 / 32 - 2.0 * 999 / 1001) * 1024.0 / 1029.0},
      {kFlickerNoise, 1, 2.0 * 999 * 999 / (2.3 * 1001 - 4.9)},
      {kFlickerNoise, 16, 5.0 * 1001 * 1001 / (64.0 * (1001 + 48))},
      {kRandomWalkNoise, 16, 999.0 / 16 * (1000.0 * 1000 - 48 * 1000 + 1024) / (998.0 * 998)},
      {kDifferencedNoise, 16, 1002.0 * 969 / (2 * 985.0)},
      {kBlueNoise, 16, std::exp(std::sqrt(std::log(1000.0 / 32) * std::log(33.0 * 1000 / 4)))},
  };
  for (const auto& row : table)
    EXPECT_NEAR(AllanFreedom(1000, row.m, row.type), row.freedom, 1e-9 * row.freedom)
        << NoiseName(row.type) << " at " << row.m;
  EXPECT_EQ(AllanFreedom(10, 8, kWhiteNoise), 1.0);  // never below one
  // At the floor of a flicker record the intervals are wider than white
  // noise's degrees of freedom would make them.
  EXPECT_LT(AllanFreedom(100000, 1024, kFlickerNoise), AllanFreedom(100000, 1024, kWhiteNoise));
}

TEST(Allan, NoiseTypeFromTheLagOneAutocorrelation) {
  std::mt19937_64 generator(7);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<double> white(1 << 14), walk(1 << 14), differenced(1 << 14);
  double sum = 0.0, last = 0.0;
  for (size_t i = 0; i < white.size(); ++i) {
    double v = normal(generator);
    white[i] = v;
    walk[i] = sum += v;
    differenced[i] = v - last;
    last = v;
  }
  for (size_t m : {1u, 4u, 64u}) {
    EXPECT_EQ(NoiseAt(white.data(), white.size(), m, 99), kWhiteNoise) << m;
    EXPECT_EQ(NoiseAt(walk.data(), walk.size(), m, 99), kRandomWalkNoise) << m;
  }
  EXPECT_EQ(NoiseAt(differenced.data(), differenced.size(), 1, 99), kDifferencedNoise);
  // Too few averages: the type of the tau before.
  EXPECT_EQ(NoiseAt(white.data(), white.size(), 1024, kFlickerNoise), kFlickerNoise);
}

TEST(Allan, AFlatFloorIsARangeOfTau) {
  AllanPoint p[5] = {};
  const double sigma[] = {4.0, 2.0, 1.1, 1.0, 1.2};
  for (int i = 0; i < 5; ++i) {
    p[i].tau = 1 << i;
    p[i].sigma = sigma[i];
    p[i].low = sigma[i] * 0.85;
    p[i].high = sigma[i] * 1.15;
  }
  int first, last;
  AllanFloor(p, 5, AllanMinimum(p, 5, 16.0), 16.0, first, last);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 4);
  AllanFloor(p, 5, AllanMinimum(p, 5, 8.0), 8.0, first, last);  // tau 16 beyond span / 8
  EXPECT_EQ(last, 3);
}

}  // namespace
