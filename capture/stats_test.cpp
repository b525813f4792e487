// The whole capture's statistics from the histogram of codes, and the
// timeline that keeps its size however many readings come.
#include "capture/stats.h"

#include <gtest/gtest.h>

#include <cmath>

#include "board/board.h"
#include "capture/timeline.h"

namespace {

CaptureStats stats;  // too large for the stack

TEST(CaptureStats, EveryCodeComesBackFromItsVolts) {
  for (int code = 0; code < kCodes; ++code)
    ASSERT_EQ(CodeOfVolts((code - 32768.0) * kVoltsPerCode), code) << code;
  EXPECT_EQ(CodeOfVolts(kTimeoutVolts), kNoCode);
}

TEST(CaptureStats, TwoLevelsFiveCodesApart) {
  ResetCaptureStats(stats);
  for (int i = 0; i < 20; ++i) {
    AddReading(stats, 32768, 1);
    AddReading(stats, 32773, 0);
  }
  AddReading(stats, kNoCode, 1);  // a time-out counts only as one
  CaptureSummary s = Summarize(stats);
  EXPECT_EQ(s.readings, 40u);
  EXPECT_EQ(s.timeouts, 1u);
  EXPECT_DOUBLE_EQ(s.meanCode, 32770.5);
  EXPECT_DOUBLE_EQ(s.stdDevCodes, 2.5);  // population form
  EXPECT_NEAR(s.mean, 2.5 * kVoltsPerCode, 1e-12);
  EXPECT_EQ(s.minCode, 32768);
  EXPECT_EQ(s.maxCode, 32773);
  EXPECT_EQ(s.minVolts, 0.0);
  EXPECT_EQ(s.peakToPeakCodes, 5);
  EXPECT_EQ(s.effRes, 14.5);  // as a block of the same readings shows
  EXPECT_DOUBLE_EQ(s.noiseFree, std::log2(65536.0 / 5));
  EXPECT_DOUBLE_EQ(s.digitalOnShare, 0.5);
}

TEST(CaptureStats, NoNoiseIsFullResolution) {
  ResetCaptureStats(stats);
  for (int i = 0; i < 5; ++i) AddReading(stats, 0, 0);
  CaptureSummary s = Summarize(stats);
  EXPECT_EQ(s.stdDev, 0.0);
  EXPECT_EQ(s.effRes, 16.0);
  EXPECT_EQ(s.noiseFree, 16.0);
  EXPECT_DOUBLE_EQ(s.minVolts, -5.000003584);
}

TEST(CaptureStats, NothingButTimeOutsSummarisesToZeros) {
  ResetCaptureStats(stats);
  AddReading(stats, kNoCode, 0);
  CaptureSummary s = Summarize(stats);
  EXPECT_EQ(s.readings, 0u);
  EXPECT_EQ(s.timeouts, 1u);
  EXPECT_EQ(s.mean, 0.0);
  EXPECT_EQ(s.effRes, 0.0);
}

// The exact means (sum / averaging) kept beside the floored codes, for as
// long as every reading gives one.
TEST(CaptureStats, ExactMeansBesideTheFlooredCodes) {
  ResetCaptureStats(stats);
  for (double exact : {32768.25, 32768.75, 32769.5, 32769.5}) {
    AddExactReading(stats, static_cast<int>(exact), exact, 0);
  }
  AddExactReading(stats, kNoCode, -1.0, 0);  // a time-out takes nothing from it
  CaptureSummary s = Summarize(stats);
  EXPECT_DOUBLE_EQ(s.meanCode, 32768.5);
  ASSERT_TRUE(s.exactKnown);
  EXPECT_DOUBLE_EQ(s.exactMeanCode, 32769.0);
  EXPECT_NEAR(s.exactStdDevCodes, std::sqrt((0.5625 + 0.0625 + 0.25 + 0.25) / 4), 1e-12);
  EXPECT_NEAR(s.exactMean, kVoltsPerCode, 1e-12);
  EXPECT_NEAR(s.exactStdDev, s.exactStdDevCodes * kVoltsPerCode, 1e-15);
  AddReading(stats, 32768, 0);  // one reading without its sum: no exact figure
  s = Summarize(stats);
  EXPECT_FALSE(s.exactKnown);
  EXPECT_EQ(s.exactMeanCode, 0.0);
  EXPECT_EQ(s.readings, 5u);
}

Timeline timeline;

TEST(Timeline, MergesNeighboursWhenFullAndLosesNoReading) {
  ResetTimeline(timeline);
  constexpr int kReadings = 5000;  // past two merges: 4096 readings fill 1024 bins of 4
  for (int i = 0; i < kReadings; ++i)
    AddToTimeline(timeline, i * 0.001, i == 4321 ? kNoCode : 100 + i % 7, i % 2);
  EXPECT_EQ(timeline.perBin, 8u);
  EXPECT_EQ(timeline.used, (kReadings + 7) / 8);
  uint64_t count = 0, timeouts = 0, on = 0;
  for (int b = 0; b < timeline.used; ++b) {
    count += timeline.bins[b].count;
    timeouts += timeline.bins[b].timeouts;
    on += timeline.bins[b].digitalOn;
  }
  EXPECT_EQ(count, kReadings - 1u);
  EXPECT_EQ(on, kReadings / 2 - 1u);  // the odd readings, less the time-out 4321
  EXPECT_EQ(timeouts, 1u);
  const TimeBin& first = timeline.bins[0];
  EXPECT_DOUBLE_EQ(first.start, 0.0);
  EXPECT_DOUBLE_EQ(first.end, 0.007);
  EXPECT_EQ(first.minCode, 100);
  EXPECT_EQ(first.maxCode, 106);
  EXPECT_EQ(first.codeSum, 100u * 8 + 0 + 1 + 2 + 3 + 4 + 5 + 6 + 0);
  EXPECT_EQ(timeline.bins[4321 / 8].timeouts, 1u);
  EXPECT_DOUBLE_EQ(timeline.bins[timeline.used - 1].end, (kReadings - 1) * 0.001);
}

}  // namespace
