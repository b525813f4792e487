#include "scope/sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "capture/stats.h"

namespace {

constexpr long long kMs = 1'000'000;
constexpr int kColumns = 44;

Sweeps sweeps;

void Start(TriggerMode mode, double level) {
  sweeps.trigger = TriggerSettings{mode, TriggerSlope::kRising, level, 0.01, 200 * kMs, 0};
  ResetSweeps(sweeps, kColumns, 0);
}

// A 7.3 Hz sine of 4 V, read unevenly (15 and 25 us apart by turns) from
// `from` to `to`.
void FeedSine(long long from, long long to) {
  for (long long ns = from, i = 0; ns < to; ns += (i++ % 2 ? 15'000 : 25'000)) {
    double volts = 4.0 * std::sin(2 * M_PI * 7.3 * static_cast<double>(ns) / 1e9);
    AddToSweeps(sweeps, CodeOfVolts(volts), volts, 0, ns);
  }
}

void FeedLevel(double volts, long long from, long long to) {
  for (long long ns = from; ns < to; ns += 20'000)
    AddToSweeps(sweeps, CodeOfVolts(volts), volts, 0, ns);
}

struct Shown {
  ChartBin bins[kMaxSweepColumns];
  int count;
  bool fromCrossing;
};

Shown Show() {
  Shown shown{};
  shown.count = ShownSweep(sweeps, shown.bins, shown.fromCrossing);
  return shown;
}

// Two screens of the triggered sine 0.6 s apart, each partway through a
// sweep: every column spans the same codes within what one reading's
// spacing makes of the sine at its steepest.
TEST(Sweeps, ATriggeredSineStandsStill) {
  Start(TriggerMode::kAuto, 0.0);
  FeedSine(0, 1000 * kMs);
  Shown first = Show();
  FeedSine(1000 * kMs, 1600 * kMs);
  Shown second = Show();
  ASSERT_EQ(first.count, kColumns);
  EXPECT_TRUE(first.fromCrossing);
  EXPECT_TRUE(second.fromCrossing);
  // Codes: 25 us at 2 pi 7.3 Hz 4 V = 183 V/s is 4.6 mV, 30 codes.
  constexpr int kSlack = 32;
  for (int i = 0; i < kColumns; ++i) {
    ASSERT_GT(first.bins[i].count, 0) << i;
    EXPECT_LE(std::abs(first.bins[i].minCode - second.bins[i].minCode), kSlack) << i;
    EXPECT_LE(std::abs(first.bins[i].maxCode - second.bins[i].maxCode), kSlack) << i;
  }
  EXPECT_LE(std::abs(first.bins[0].minCode - 32768), 500) << "the sweep starts at 0 V";
  EXPECT_GT(first.bins[5].minCode, first.bins[0].maxCode) << "and rises";
}

TEST(Sweeps, NoCrossingAutoRunsFreeNormalShowsNothingRollNoSweep) {
  Start(TriggerMode::kAuto, 1.0);
  FeedLevel(0.5, 0, 450 * kMs);
  Shown shown = Show();
  EXPECT_FALSE(shown.fromCrossing);
  EXPECT_EQ(shown.bins[0].count > 0, true) << "a free-running sweep";
  for (TriggerMode mode : {TriggerMode::kNormal, TriggerMode::kRoll}) {
    Start(mode, 1.0);
    FeedLevel(0.5, 0, 450 * kMs);
    shown = Show();
    for (int i = 0; i < kColumns; ++i) EXPECT_EQ(shown.bins[i].count, 0) << i;
  }
}

// The running sweep over the last one: its columns so far, the old ones
// after them.
TEST(Sweeps, TheRunningSweepOverTheLast) {
  Start(TriggerMode::kNormal, 0.0);
  FeedLevel(-1.0, 0, 10 * kMs);
  FeedLevel(1.0, 10 * kMs, 260 * kMs);  // one sweep from 10 ms, at 1 V
  FeedLevel(-1.0, 260 * kMs, 270 * kMs);
  FeedLevel(2.0, 270 * kMs, 370 * kMs);  // a second from 270 ms, half done
  Shown shown = Show();
  EXPECT_EQ(shown.bins[0].minCode, CodeOfVolts(2.0));
  EXPECT_EQ(shown.bins[kColumns / 2 - 2].minCode, CodeOfVolts(2.0));
  EXPECT_EQ(shown.bins[kColumns / 2 - 1].minCode, CodeOfVolts(1.0)) << "the column in progress";
  EXPECT_EQ(shown.bins[kColumns / 2 + 1].minCode, CodeOfVolts(1.0));
  EXPECT_EQ(shown.bins[kColumns - 1].maxCode, CodeOfVolts(1.0));
}

}  // namespace
