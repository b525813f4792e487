// The code-density test on levels whose transitions are known: a ramp with
// a missing and a doubled code, and a sine whose record has a gap.
#include "characterise/code_density.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

CodeDensity density;  // too large for the stack

// The code of `level` when code k's lower transition is transitions[k]
// over [first, first + count).
int CodeOf(double level, const std::vector<double>& transitions, int first) {
  int code = first - 1;
  while (code + 1 - first < static_cast<int>(transitions.size()) &&
         level >= transitions[code + 1 - first])
    ++code;
  return code;
}

// Ideal transitions k - 0.5 for codes 1000 to 2000, with `missing` (width
// 0, its neighbours 1.5) and `wide` (width 2, its neighbours 0.5), as the
// simulated board has them.
std::vector<double> Transitions(int missing, int wide) {
  std::vector<double> t;
  for (int code = 1000; code <= 2000; ++code) t.push_back(code - 0.5);
  if (missing) {
    t[missing - 1000] += 0.5;
    t[missing + 1 - 1000] -= 0.5;
  }
  if (wide) {
    t[wide - 1000] -= 0.5;
    t[wide + 1 - 1000] += 0.5;
  }
  return t;
}

struct Record {
  std::vector<int> codes;
  std::vector<double> levels;
};

// `perCode` readings a code evenly from 989.5 to 2010.5: the end codes
// 999 and 2000 catch ten codes' worth each.
Record Ramp(const std::vector<double>& transitions, int perCode) {
  Record r;
  for (int i = 0; i < 1021 * perCode; ++i) {
    double level = 989.5 + (i + 0.5) / perCode;
    r.levels.push_back(level);
    r.codes.push_back(CodeOf(level, transitions, 1000));
  }
  return r;
}

TEST(CodeDensity, EvenRampIsLinearWithThePoissonUncertainty) {
  Record r = Ramp(Transitions(0, 0), 25);
  ASSERT_TRUE(AnalyseCodeDensity(r.codes.data(), r.levels.data(), r.codes.size(), 0.0, density));
  EXPECT_EQ(density.firstCode, 1000);
  EXPECT_EQ(density.lastCode, 1999);
  EXPECT_EQ(density.missing, 0);
  EXPECT_NEAR(density.meanWidth, 1.0, 1e-9);
  for (int code = 1000; code <= 1999; ++code) {
    ASSERT_NEAR(density.dnl[code], 0.0, 1e-9) << code;
    ASSERT_NEAR(density.inlEndPoint[code], 0.0, 1e-9) << code;
    ASSERT_NEAR(density.inlBestFit[code], 0.0, 1e-9) << code;
    ASSERT_NEAR(density.dnlSigma[code], 0.2, 1e-9) << code;  // 1/sqrt(25)
    ASSERT_FALSE(IsWideCode(density, code));
  }
  // To 0.1 code: four times the readings.
  EXPECT_NEAR(static_cast<double>(ReadingsForDnlSigma(density, 0.1)), 4.0 * r.codes.size(), 1.0);
}

TEST(CodeDensity, MissingAndDoubleCodesAndTheWideRule) {
  Record r = Ramp(Transitions(1200, 1700), 16);
  ASSERT_TRUE(AnalyseCodeDensity(r.codes.data(), r.levels.data(), r.codes.size(), 0.0, density));
  EXPECT_EQ(density.missing, 1);
  EXPECT_EQ(density.hits[1200], 0u);
  const double dnl[][2] = {{1199, 0.5},  {1200, -1.0}, {1201, 0.5},
                           {1699, -0.5}, {1700, 1.0},  {1701, -0.5}};
  for (const auto& [code, expected] : dnl)
    EXPECT_NEAR(density.dnl[static_cast<int>(code)], expected, 1e-9) << code;
  EXPECT_NEAR(std::fabs(density.dnl[density.worstDnlCode]), 1.0, 1e-9);
  // The transitions on either side of each odd code moved by half a code.
  const double inl[][2] = {{1199, 0.0}, {1200, 0.5},  {1201, -0.5},
                           {1202, 0.0}, {1700, -0.5}, {1701, 0.5}};
  for (const auto& [code, expected] : inl)
    EXPECT_NEAR(density.inlEndPoint[static_cast<int>(code)], expected, 1e-9) << code;
  // 1.0 - 2.5 x 1/sqrt(16) is not beyond the threshold of 0.5; with 100
  // readings a code, 1.0 - 2.5 x 0.1 is.
  EXPECT_FALSE(IsWideCode(density, 1700));
  Record longer = Ramp(Transitions(1200, 1700), 100);
  ASSERT_TRUE(AnalyseCodeDensity(longer.codes.data(), longer.levels.data(), longer.codes.size(),
                                 0.0, density));
  for (int code = 1000; code <= 1999; ++code)
    ASSERT_EQ(IsWideCode(density, code), code == 1700) << code;
}

// A sine of amplitude 1200 codes about 1500 taken evenly in phase, with
// ideal transitions, one wide code at 1300; `gap` leaves a share of each
// period out, always at the same phase.
Record Sine(double gap) {
  Record r;
  std::vector<double> t = Transitions(0, 1300);
  for (int period = 0; period < 40; ++period)
    for (int i = 0; i < 20000; ++i) {
      double phase = (i + 0.5) / 20000.0;
      if (phase > 0.1 && phase < 0.1 + gap) continue;
      double level = 1500.0 + 1200.0 * std::sin(2 * kPi * phase + period * 0.01);
      r.levels.push_back(level);
      r.codes.push_back(CodeOf(level, t, 1000));
    }
  return r;
}

TEST(CodeDensity, AGapAtOnePhaseCostsReadingsNotAccuracy) {
  for (double gap : {0.0, 0.2}) {
    Record r = Sine(gap);
    ASSERT_TRUE(AnalyseCodeDensity(r.codes.data(), r.levels.data(), r.codes.size(), 0.0, density));
    EXPECT_EQ(density.firstCode, 1000) << gap;
    EXPECT_EQ(density.lastCode, 1999) << gap;
    EXPECT_EQ(density.missing, 0) << gap;
    for (int code = 1000; code <= 1999; ++code) {
      double planted = code == 1300 ? 1.0 : code == 1299 || code == 1301 ? -0.5 : 0.0;
      ASSERT_NEAR(density.dnl[code], planted, 0.02) << gap << " at " << code;
    }
    EXPECT_NEAR(density.inlEndPoint[1300], -0.5, 0.02) << gap;
    EXPECT_LT(std::fabs(density.inlEndPoint[density.worstInlEndPointCode]), 0.52) << gap;
  }
}

TEST(CodeDensity, NeedsThreeCodesBetweenTheEnds) {
  std::vector<int> codes = {5, 6, 7, 8};
  std::vector<double> levels = {5, 6, 7, 8};
  EXPECT_FALSE(AnalyseCodeDensity(codes.data(), levels.data(), codes.size(), 0.0, density));
  codes.push_back(9);
  levels.push_back(9);
  EXPECT_TRUE(AnalyseCodeDensity(codes.data(), levels.data(), codes.size(), 0.0, density));
}

}  // namespace
