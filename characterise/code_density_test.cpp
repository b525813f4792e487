// The code-density test on histograms whose widths are known: a ramp with
// a missing and a doubled code, and an exact sine clipped at both ends.
#include "characterise/code_density.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

CaptureStats stats;  // too large for the stack
CodeDensity density;

// Codes 999 and 2000 catch the ends; 1000 to 1999 get `hits` each.
void Ramp(uint64_t hits) {
  ResetCaptureStats(stats);
  stats.histogram[999] = stats.histogram[2000] = 100;
  for (int code = 1000; code <= 1999; ++code) stats.histogram[code] = hits;
  stats.readings = 200 + 1000 * hits;
  stats.minCode = 999;
  stats.maxCode = 2000;
}

TEST(CodeDensity, EvenRampIsLinearAndItsSpanEstimated) {
  Ramp(10);
  ASSERT_TRUE(AnalyseCodeDensity(stats, TestSignal::kRamp, density));
  EXPECT_EQ(density.firstCode, 1000);
  EXPECT_EQ(density.lastCode, 1999);
  EXPECT_EQ(density.missing, 0);
  EXPECT_DOUBLE_EQ(density.meanHits, 10.0);
  for (int code = 1000; code <= 1999; ++code) {
    ASSERT_NEAR(density.dnl[code], 0.0, 1e-9) << code;
    ASSERT_NEAR(density.inlEndPoint[code], 0.0, 1e-9) << code;
  }
  // 1000 codes hold 10000 of 10200 readings: a span of 1020 codes from
  // 989.5, its centre 1499.5.
  EXPECT_NEAR(density.amplitude, 510.0, 1e-9);
  EXPECT_NEAR(density.offset, 1499.5, 1e-9);
}

TEST(CodeDensity, MissingAndDoubleCodes) {
  Ramp(10);
  stats.histogram[1200] = 0;   // missing
  stats.histogram[1700] = 20;  // twice as wide
  ASSERT_TRUE(AnalyseCodeDensity(stats, TestSignal::kRamp, density));
  EXPECT_EQ(density.missing, 1);
  EXPECT_NEAR(density.dnl[1200], -1.0, 1e-9);
  EXPECT_NEAR(density.dnl[1700], 1.0, 1e-9);
  EXPECT_NEAR(density.dnl[1201], 0.0, 1e-9);
  // Every code's upper edge from 1200 to 1699 lies a code low.
  EXPECT_NEAR(density.inlEndPoint[1199], 0.0, 1e-9);
  EXPECT_NEAR(density.inlEndPoint[1200], -1.0, 1e-9);
  EXPECT_NEAR(density.inlEndPoint[1699], -1.0, 1e-9);
  EXPECT_NEAR(density.inlEndPoint[1700], 0.0, 1e-9);
  EXPECT_EQ(density.worstDnlCode, 1200);
  EXPECT_NEAR(density.inlEndPoint[density.worstInlEndPointCode], -1.0, 1e-9);
  // The best line through a step of -1 over half the codes takes about
  // half of it away.
  EXPECT_LT(std::fabs(density.inlBestFit[density.worstInlBestFitCode]), 0.8);
  EXPECT_GT(std::fabs(density.inlBestFit[density.worstInlBestFitCode]), 0.4);
}

// A sine of `amplitude` codes around `centre`, as an ideal converter that
// ends at codes `low` and `high` would count `readings` of it.
void ClippedSine(double centre, double amplitude, int low, int high, double readings) {
  ResetCaptureStats(stats);
  auto below = [&](double edge) {  // share of the sine below `edge`
    double x = (edge - centre) / amplitude;
    if (x <= -1) return 0.0;
    if (x >= 1) return 1.0;
    return 0.5 + std::asin(x) / 3.14159265358979323846;
  };
  for (int code = low; code <= high; ++code) {
    double lower = code == low ? 0.0 : below(code - 0.5);
    double upper = code == high ? 1.0 : below(code + 0.5);
    stats.histogram[code] = static_cast<uint64_t>(std::llround(readings * (upper - lower)));
    stats.readings += stats.histogram[code];
  }
  stats.minCode = low;
  stats.maxCode = high;
}

TEST(CodeDensity, ExactSineIsLinearOnlyUnderTheArcsine) {
  ClippedSine(32800.25, 33000.0, 1000, 64000, 1e12);
  ASSERT_TRUE(AnalyseCodeDensity(stats, TestSignal::kSine, density));
  EXPECT_NEAR(density.amplitude, 33000.0, 0.01);
  EXPECT_NEAR(density.offset, 32800.25, 0.01);
  EXPECT_EQ(density.missing, 0);
  EXPECT_LT(std::fabs(density.dnl[density.worstDnlCode]), 1e-3);
  EXPECT_LT(std::fabs(density.inlBestFit[density.worstInlBestFitCode]), 1e-3);
  // Taken for a ramp, the same counts make the middle codes look narrow.
  ASSERT_TRUE(AnalyseCodeDensity(stats, TestSignal::kRamp, density));
  EXPECT_LT(density.dnl[32800], -0.2);
}

TEST(CodeDensity, TooFewCodesIsNoTest) {
  ResetCaptureStats(stats);
  AddReading(stats, 5, 0);
  AddReading(stats, 6, 0);
  EXPECT_FALSE(AnalyseCodeDensity(stats, TestSignal::kRamp, density));
  ResetCaptureStats(stats);
  EXPECT_FALSE(AnalyseCodeDensity(stats, TestSignal::kSine, density));
}

}  // namespace
