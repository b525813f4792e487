#include "scope/scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

struct FitCase {
  const char* what;
  double low, high;
  int maxSteps;
  double centre, step;
  int steps;
};

// For the negative level, 1.5 mV each side of -3.6 V needs 15 steps of 0.1 mV or 8 of 0.2 mV, both
// over the limit of 4; 3 steps of 0.5 mV fit. At full scale 5.000003584 V is just over 5 steps of
// 1 V, so it takes 6.
TEST(FitScale, SmallestRoundScaleThatHoldsTheReadings) {
  const FitCase cases[] = {
      {"no span", 0.0, 0.0, 4, 0.0, 0.0001, 1},
      {"grounded input", -0.001, 0.001, 4, 0.0, 0.0005, 2},
      {"reference at 4.096 V", 4.0958, 4.0962, 4, 4.096, 0.0001, 2},
      {"negative level", -3.6015, -3.5985, 4, -3.6, 0.0005, 3},
      {"off-centre span", 0.1, 0.9, 4, 0.5, 0.1, 4},
      {"full scale both ways", -5.000003584, 4.999850996, 4, 0.0, 2.0, 3},
      {"more rows: a finer step", -5.000003584, 4.999850996, 10, 0.0, 1.0, 6},
      {"one step only: the largest", -5.000003584, 4.999850996, 1, 0.0, 5.0, 2},
  };
  for (const FitCase& c : cases) {
    VerticalScale s = FitScale(c.low, c.high, c.maxSteps);
    // The centre is a product of a rounded count and the step, so it may be off in the last bits;
    // the step comes straight from the table.
    EXPECT_NEAR(s.centre, c.centre, 1e-12) << c.what;
    EXPECT_DOUBLE_EQ(s.step, c.step) << c.what;
    EXPECT_EQ(s.steps, c.steps) << c.what;
    if (c.maxSteps > 1) {
      EXPECT_TRUE(ScaleHolds(s, c.low, c.high)) << c.what;
    }
  }
}

TEST(MaxScaleSteps, ATickEveryFourRowsAtLeast) {
  // 19 / 4 is cut to 4, and 3 / 4 gives 0, which is raised to 1.
  EXPECT_EQ(MaxScaleSteps(19), 4);
  EXPECT_EQ(MaxScaleSteps(3), 1);
  EXPECT_EQ(MaxScaleSteps(56), 14);
}

// The scale stays while the readings fit and do not shrink two steps of
// the series; it follows them otherwise.
TEST(AutoScale, KeepsTheScaleUntilTheReadingsLeaveOrShrinkByTwoSteps) {
  // Spans -1 mV to +1 mV, with 0.5 mV the third step of the series, so the finest step is exactly
  // two places away.
  const VerticalScale current{0.0, 0.0005, 2};
  struct Case {
    const char* what;
    double low, high;
    double step;  // of the scale that results
  } cases[] = {
      {"the same fit", -0.0009, 0.0009, 0.0005},
      {"one step finer would do", -0.0007, 0.0007, 0.0005},
      {"two steps finer would do", -0.00035, 0.00035, 0.0001},
      {"out of the scale", -0.0025, 0.0025, 0.001},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(AutoScale(current, c.low, c.high, 4).step, c.step) << c.what;
  // A zero step holds nothing, so the fitted scale is taken.
  EXPECT_DOUBLE_EQ(AutoScale(VerticalScale{}, 0.0, 0.0, 4).step, 0.0001) << "no scale yet";
  // The readings still fit, but 2 steps exceed the limit of 1, so the scale is refitted to one
  // step of 1 mV.
  EXPECT_EQ(AutoScale(current, -0.0009, 0.0009, 1).steps, 1) << "fewer rows than steps";
}

// The ticks sit in the middle of their rows, the span between the top and
// the bottom tick (rows - 1) rows of dots; what lies beyond the ticks is
// drawn within the first and last rows.
TEST(DotOfVolts, TicksInTheMiddleOfTheirRowsClippedAtTheEdges) {
  const VerticalScale s{0.0, 1.0, 1};  // ticks at +1, 0 and -1 V
  struct Case {
    const char* what;
    double volts;
    int rows, dotsPerRow, dot;
  } cases[] = {
      {"top tick, braille: its row's middle", 1.0, 3, 4, 1},
      {"centre tick, braille", 0.0, 3, 4, 5},
      {"bottom tick, braille", -1.0, 3, 4, 9},
      {"half a step", 0.5, 3, 4, 3},
      {"beyond the top tick: the first dot", 1.3, 3, 4, 0},
      {"far beyond: clipped", 4.99985, 3, 4, 0},
      {"beyond the bottom tick: the last rows's dots", -1.4, 3, 4, 11},
      {"far below: clipped", -5.0, 3, 4, 11},
      {"not a number: the top", std::nan(""), 3, 4, 0},
      {"top tick, ascii", 1.0, 3, 1, 0},
      {"bottom tick, ascii", -1.0, 3, 1, 2},
      {"centre, ascii", 0.0, 3, 1, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DotOfVolts(s, c.volts, c.rows, c.dotsPerRow), c.dot) << c.what;
  // The 19 rows of an 80x24 window: 72 dots between the top and bottom
  // ticks, 9 a step.
  const VerticalScale wide{0.0, 2.0, 4};
  EXPECT_EQ(DotOfVolts(wide, 8.0, 19, 4), 1);
  EXPECT_EQ(DotOfVolts(wide, -8.0, 19, 4), 73);
  EXPECT_EQ(DotOfVolts(wide, 2.0, 19, 4), 28);
}

// The -1e-18 case rounds to a negative zero and must print without its sign. A step of 2 mV needs
// no decimals, one of 0.5 mV needs one.
TEST(FormatTick, VoltsOrMillivoltsWithTheDecimalsTheStepNeeds) {
  struct Case {
    VerticalScale scale;
    double volts;
    const char* label;
  } cases[] = {
      {{4.096, 0.0001, 2}, 4.0962, "4096.2 mV"},
      {{0.0, 2.0, 3}, -6.0, "-6 V"},
      {{0.0, 0.5, 4}, 2.5, "2.5 V"},
      {{0.0, 0.1, 4}, -0.3, "-0.3 V"},
      {{0.0, 0.0005, 2}, -0.0005, "-0.5 mV"},
      {{0.0, 0.0005, 2}, 0.0, "0.0 mV"},
      {{0.0, 0.002, 2}, -1e-18, "0 mV"},
      {{-3.6, 0.0005, 3}, -3.6015, "-3601.5 mV"},
  };
  for (const Case& c : cases) {
    char label[32];
    int length = FormatTick(c.scale, c.volts, label, sizeof label);
    // Taking the string by the returned length checks that length as well as the text.
    EXPECT_EQ(std::string(label, length), c.label);
  }
}

}  // namespace
