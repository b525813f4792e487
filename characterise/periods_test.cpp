// Whole periods of a test signal out of a record that starts and ends part
// way through one.
#include "characterise/periods.h"

#include <gtest/gtest.h>

namespace {

PeriodHistogram periods;  // too large for the stack

// A triangle from code 0 up to 65535 and down, in steps of `step` codes,
// starting at `from` rising, for `readings` readings.
void Triangle(int from, int step, long readings) {
  int code = from, direction = 1;
  for (long i = 0; i < readings; ++i) {
    AddToPeriods(periods, code);
    if (code + direction * step > 65535 || code + direction * step < 0) direction = -direction;
    code += direction * step;
  }
}

TEST(Periods, OnlyWholePeriodsAreKept) {
  ResetPeriods(periods);
  // A period is about 2 x 65535 / 5 = 26214 readings; 3.6 of them, from the middle.
  Triangle(32768, 5, 94370);
  FinishPeriods(periods);
  EXPECT_EQ(periods.periods, 2u);  // the first crossing comes half a period in
  const CaptureStats& judged = PeriodStats(periods);
  EXPECT_EQ(&judged, &periods.whole);
  EXPECT_NEAR(static_cast<double>(judged.readings), 2 * 26214.0, 4.0);
  EXPECT_EQ(periods.all.readings, 94370u);
  // Whole periods cover every part of the range alike: the counts in the
  // lower and the upper half agree.
  uint64_t lower = 0, upper = 0;
  for (int code = 0; code < 32768; ++code) lower += judged.histogram[code];
  for (int code = 32768; code < 65536; ++code) upper += judged.histogram[code];
  EXPECT_NEAR(static_cast<double>(lower), static_cast<double>(upper), 4.0);
}

TEST(Periods, NoiseAcrossTheMiddleCostsNothingAndLosesNothing) {
  ResetPeriods(periods);
  // Crossing up at every other reading: each pair is a whole period.
  for (int i = 0; i < 100001; ++i) AddToPeriods(periods, i % 2 ? 40000 : 20000);
  FinishPeriods(periods);
  EXPECT_EQ(periods.periods, 49999u);
  EXPECT_EQ(PeriodStats(periods).readings, 2 * 49999u);
  EXPECT_EQ(PeriodStats(periods).histogram[20000], 49999u);
  EXPECT_EQ(PeriodStats(periods).minCode, 20000);
  EXPECT_EQ(PeriodStats(periods).maxCode, 40000);
}

TEST(Periods, NoWholePeriodJudgesEveryReading) {
  ResetPeriods(periods);
  Triangle(0, 5, 20000);  // rising through the middle once: not a whole period
  FinishPeriods(periods);
  EXPECT_EQ(periods.periods, 0u);
  EXPECT_EQ(&PeriodStats(periods), &periods.all);
  ResetPeriods(periods);
  for (int i = 0; i < 100; ++i) AddToPeriods(periods, 32768 + i % 3);  // steady: no crossing
  AddToPeriods(periods, kNoCode);
  FinishPeriods(periods);
  EXPECT_EQ(PeriodStats(periods).readings, 100u);
  EXPECT_EQ(PeriodStats(periods).timeouts, 1u);
}

}  // namespace
