// Limits as typed, and their verdict against a summary.
#include "capture/limits.h"

#include <gtest/gtest.h>

namespace {

struct LimitCase {
  const char* text;
  LimitQuantity quantity;
  LimitTest test;
  double value;
  double tolerance;
};

TEST(Limits, ParseEveryForm) {
  // The first text is split after \xB1 because a hex escape would take the 0 that follows as one
  // more digit. Bounds expect a tolerance of 0, the value ParseLimit starts from.
  const LimitCase cases[] = {
      {"mean=1.25\xC2\xB1"
       "0.01",
       LimitQuantity::kMean, LimitTest::kWithin, 1.25, 0.01},
      {"mean=-3.6+-0.002", LimitQuantity::kMean, LimitTest::kWithin, -3.6, 0.002},
      {"mean=+2+-0", LimitQuantity::kMean, LimitTest::kWithin, 2.0, 0.0},
      {"sigma<=0.0005", LimitQuantity::kSigma, LimitTest::kAtMost, 0.0005, 0},
      {"min>=-1e-3", LimitQuantity::kMin, LimitTest::kAtLeast, -0.001, 0},
      {"max<=4.9", LimitQuantity::kMax, LimitTest::kAtMost, 4.9, 0},
      {"p2p<=0.001", LimitQuantity::kPeakToPeak, LimitTest::kAtMost, 0.001, 0},
      {"eres>=14.5", LimitQuantity::kEffRes, LimitTest::kAtLeast, 14.5, 0},
      {"nfres>=12", LimitQuantity::kNoiseFree, LimitTest::kAtLeast, 12, 0},
      {"max=4+-1", LimitQuantity::kMax, LimitTest::kWithin, 4, 1},
  };
  for (const LimitCase& c : cases) {
    Limit limit;
    // Stops the test on a failed parse, as the fields compared below would then mean nothing.
    ASSERT_TRUE(ParseLimit(c.text, limit)) << c.text;
    EXPECT_EQ(limit.quantity, c.quantity) << c.text;
    EXPECT_EQ(limit.test, c.test) << c.text;
    EXPECT_DOUBLE_EQ(limit.value, c.value) << c.text;
    EXPECT_DOUBLE_EQ(limit.tolerance, c.tolerance) << c.text;
    EXPECT_STREQ(limit.text, c.text);
  }
}

// Most texts are one step from a valid limit: "mean=+-1" lacks the value, "mean=1+--1" has a
// negative tolerance, "sigma<=1 " ends in a space, and in "sigma<=0x10" the number ends at the x.
TEST(Limits, RejectWhatIsNotALimit) {
  for (const char* text :
       {"", "mean", "mean=", "mean=1", "mean=1+-", "mean=+-1", "mean=1+-x", "mean=1+--1",
        "sigma<0.1", "sigma=<0.1", "sigma<=", "sigma<=1 ", "sigma<=0x10", "sigma<=inf",
        "sigma<=nan", "Sigma<=1", "meanx<=1", "eres>=14bits", "eres=>14"}) {
    Limit limit;
    EXPECT_FALSE(ParseLimit(text, limit)) << "'" << text << "'";
  }
}

TEST(Limits, BoundsAreInclusiveAndNoReadingsMeetsNothing) {
  CaptureSummary s{};
  s.readings = 10;
  s.mean = 1.0;
  s.stdDev = 0.0005;
  s.effRes = 14.5;
  struct {
    const char* text;
    bool pass;
  } cases[] = {
      {"sigma<=0.0005", true}, {"sigma<=0.0004", false},  {"eres>=14.5", true}, {"eres>=15", false},
      {"mean=1.1+-0.2", true}, {"mean=0.9+-0.05", false}, {"mean=1+-0", true},
  };
  for (const auto& c : cases) {
    Limit limit;
    ASSERT_TRUE(ParseLimit(c.text, limit));
    EXPECT_EQ(LimitPasses(limit, s), c.pass) << c.text;
  }
  // The deviation is still 0.0005, well under the bound of 1, so only the count of readings can
  // make this limit fail.
  s.readings = 0;
  Limit anything;
  ASSERT_TRUE(ParseLimit("sigma<=1", anything));
  EXPECT_FALSE(LimitPasses(anything, s));
}

}  // namespace
