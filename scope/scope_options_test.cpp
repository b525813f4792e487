/*
 * Checks the option parsers, the width stepping and the option taker by calling them directly,
 * with no board or screen. The parser tables pair each text with the expected verdict and values,
 * and the text is printed when a check fails; values are compared only for accepted texts.
 */
#include "scope/scope_options.h"

#include <getopt.h>
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ParseTimeSpan, FromATenthOfASecondToAThousandSeconds) {
  struct Case {
    const char* text;
    bool ok;
    double seconds;
  } cases[] = {
      {"0.2s", true, 0.2}, {"10s", true, 10},     {"10", true, 10},    {"200ms", true, 0.2},
      {"0.1s", true, 0.1}, {"1000s", true, 1000}, {"0.3s", true, 0.3}, {"0.09s", false, 0},
      {"1001s", false, 0}, {"0", false, 0},       {"-1s", false, 0},   {"ten", false, 0},
      {"", false, 0},      {"10 s", false, 0},    {"nan", false, 0},
  };
  for (const Case& c : cases) {
    // No accepted case expects -1, so a parser that returned true without writing its output would
    // fail below.
    double seconds = -1;
    EXPECT_EQ(ParseTimeSpan(c.text, seconds), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(seconds, c.seconds) << c.text;
    }
  }
}

TEST(ParseTriggerOption, LevelInVoltsAndASlope) {
  struct Case {
    const char* text;
    bool ok;
    double level;
    TriggerSlope slope;
  } cases[] = {
      {"0", true, 0.0, TriggerSlope::kRising},
      {"-1.25", true, -1.25, TriggerSlope::kRising},
      {"2.5V", true, 2.5, TriggerSlope::kRising},
      {"120mV:falling", true, 0.12, TriggerSlope::kFalling},
      {"0:rising", true, 0.0, TriggerSlope::kRising},
      {"5", true, 5.0, TriggerSlope::kRising},
      {"5.1", false, 0, TriggerSlope::kRising},
      {"-6V", false, 0, TriggerSlope::kRising},
      {"1:up", false, 0, TriggerSlope::kRising},
      {"1:", false, 0, TriggerSlope::kRising},
      {":falling", false, 0, TriggerSlope::kRising},
      {"1kV", false, 0, TriggerSlope::kRising},
      {"", false, 0, TriggerSlope::kRising},
      {"inf", false, 0, TriggerSlope::kRising},
  };
  for (const Case& c : cases) {
    // Outside the +-5 V range, so a level that was never written shows up.
    double level = 99;
    TriggerSlope slope = TriggerSlope::kRising;
    EXPECT_EQ(ParseTriggerOption(c.text, level, slope), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_DOUBLE_EQ(level, c.level) << c.text;
    EXPECT_EQ(slope, c.slope) << c.text;
  }
}

// The + and - keys step through the series from wherever --time put it.
TEST(StepSecondsAcross, TheNextOfTheSeriesEitherWay) {
  EXPECT_DOUBLE_EQ(StepSecondsAcross(10, 1), 20);
  EXPECT_DOUBLE_EQ(StepSecondsAcross(10, -1), 5);
  // 0.3 is accepted by --time but is not in the series, so its neighbours must be found by
  // comparison.
  EXPECT_DOUBLE_EQ(StepSecondsAcross(0.3, 1), 0.5);
  EXPECT_DOUBLE_EQ(StepSecondsAcross(0.3, -1), 0.2);
  EXPECT_DOUBLE_EQ(StepSecondsAcross(0.1, -1), 0.1) << "the least";
  EXPECT_DOUBLE_EQ(StepSecondsAcross(1000, 1), 1000) << "the most";
}

TEST(TakeScopeOption, BadValuesSayWhatWasExpected) {
  ScopeOptions options = DefaultScopeOptions();
  char error[200];
  // Entries are picked by their place in kScopeLongOptions: 1 is trigger, 0 is time. Reordering
  // that table changes what is tested here.
  EXPECT_EQ(TakeScopeOption(&options, kScopeLongOptions[1].val, "0.5:rising", error, sizeof error),
            1);
  EXPECT_TRUE(options.triggerSet);
  // 30 minutes would be 1800 s, over the 1000 s limit, so this fails whether or not the unit is
  // understood.
  EXPECT_EQ(TakeScopeOption(&options, kScopeLongOptions[0].val, "30min", error, sizeof error), -1);
  EXPECT_NE(std::string(error).find("--time '30min'"), std::string::npos) << error;
  EXPECT_DOUBLE_EQ(options.secondsAcross, 10.0) << "unchanged";
  // 'c' matches none of the view's keys and falls to the default case.
  EXPECT_EQ(TakeScopeOption(&options, 'c', "3", error, sizeof error), 0) << "a shared option";
}

}  // namespace
