#include "scope/trigger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"

namespace {

constexpr long long kMs = 1'000'000;

struct Reading {
  double volts;
  long long ns;
};

// What a reading did: its events and, where a sweep started, when.
struct Seen {
  int events;
  long long start;
  bool operator==(const Seen&) const = default;
};

TriggerSettings Settings(TriggerMode mode, TriggerSlope slope, double level) {
  return TriggerSettings{mode, slope, level, 0.1, 10 * kMs, 0};
}

// The readings where something happened, by their index.
std::vector<std::pair<int, Seen>> Feed(const TriggerSettings& settings,
                                       const std::vector<Reading>& readings) {
  TriggerState state;
  ResetTrigger(state, 0);
  std::vector<std::pair<int, Seen>> seen;
  for (int i = 0; i < static_cast<int>(readings.size()); ++i) {
    int events = StepTrigger(settings, state, readings[i].volts, readings[i].ns);
    if (events != 0)
      seen.push_back({i, Seen{events, events & kSweepStarted ? state.sweepStart : -1}});
  }
  return seen;
}

// Readings of a ramp from `from` to `to` volts, one every `stepNs` from `ns`.
std::vector<Reading> Ramp(double from, double to, int count, long long ns, long long stepNs) {
  std::vector<Reading> readings;
  for (int i = 0; i < count; ++i)
    readings.push_back({from + (to - from) * i / (count - 1), ns + i * stepNs});
  return readings;
}

std::vector<Reading> Join(std::vector<Reading> a, const std::vector<Reading>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

using Events = std::vector<std::pair<int, Seen>>;

TEST(StepTrigger, SweepsFromACrossingOfTheLevelInTheSlopesDirection) {
  // Readings 1 ms apart, a ramp -1 V to +1 V over 20 ms and back, so the
  // rising crossing of 0 V comes 10 ms in, the falling one 30 ms in.
  std::vector<Reading> wave = Join(Ramp(-1, 1, 21, 0, kMs), Ramp(0.9, -1, 20, 21 * kMs, kMs));
  struct Case {
    const char* what;
    TriggerSettings settings;
    Events events;
  } cases[] = {
      {"rising through 0 V",
       Settings(TriggerMode::kNormal, TriggerSlope::kRising, 0.0),
       {{10, {kSweepStarted, 10 * kMs}}, {20, {kSweepEnded, -1}}}},
      {"rising through 0.45 V: the time between two readings",
       Settings(TriggerMode::kNormal, TriggerSlope::kRising, 0.45),
       {{15, {kSweepStarted, 14 * kMs + 500'000}}, {25, {kSweepEnded, -1}}}},
      {"falling through -0.05 V",
       Settings(TriggerMode::kNormal, TriggerSlope::kFalling, -0.05),
       {{31, {kSweepStarted, 30 * kMs + 500'000}}}},
      {"a level the wave never reaches: normal waits",
       Settings(TriggerMode::kNormal, TriggerSlope::kRising, 2.0),
       {}},
      {"a level the wave never reaches: auto, within its 100 ms wait",
       Settings(TriggerMode::kAuto, TriggerSlope::kRising, 2.0),
       {}},
      {"roll: no sweeps", Settings(TriggerMode::kRoll, TriggerSlope::kRising, 0.0), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Feed(c.settings, wave), c.events) << c.what;
}

TEST(StepTrigger, AutoRunsFreeWhereNoCrossingComesNormalNever) {
  std::vector<Reading> flat = Ramp(1.0, 1.0, 300, 0, kMs);
  TriggerSettings automatic = Settings(TriggerMode::kAuto, TriggerSlope::kRising, 0.0);
  Events events = Feed(automatic, flat);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0], (std::pair<int, Seen>{100, {kSweepStarted, 100 * kMs}}));
  EXPECT_EQ(events[1], (std::pair<int, Seen>{110, {kSweepEnded, -1}}));
  EXPECT_EQ(events[2], (std::pair<int, Seen>{210, {kSweepStarted, 210 * kMs}}))
      << "the wait runs from the sweep's end";
  EXPECT_TRUE(Feed(Settings(TriggerMode::kNormal, TriggerSlope::kRising, 0.0), flat).empty());
  EXPECT_EQ(AutoWaitNs(10 * kMs), 100 * kMs);
  EXPECT_EQ(AutoWaitNs(2000 * kMs), 2000 * kMs);
}

// Noise around the level crosses it at every other reading; only a reading
// a hysteresis below it arms the next crossing.
TEST(StepTrigger, NoiseAroundTheLevelDoesNotRetrigger) {
  std::vector<Reading> readings = {{-0.5, 0}};
  for (int i = 1; i < 60; ++i) readings.push_back({i % 2 ? 0.05 : -0.05, i * kMs});
  readings.push_back({-0.5, 60 * kMs});
  readings.push_back({0.5, 61 * kMs});
  Events events = Feed(Settings(TriggerMode::kNormal, TriggerSlope::kRising, 0.0), readings);
  Events expected = {{1, {kSweepStarted, 909'091}},
                     {11, {kSweepEnded, -1}},
                     {61, {kSweepStarted, 60 * kMs + 500'000}}};
  EXPECT_EQ(events, expected);
}

// After a sweep the holdoff passes before a crossing counts; one inside it
// is let go and the next one taken.
TEST(StepTrigger, HoldoffLetsCrossingsGoAfterASweep) {
  std::vector<Reading> square;
  for (int i = 0; i < 80; ++i) square.push_back({(i / 4) % 2 ? 1.0 : -1.0, i * kMs});
  // Rising edges at 3.5, 11.5, 19.5 ... ms; each sweep takes 10 ms.
  struct Case {
    long long holdoffNs;
    std::vector<double> starts;  // ms
  } cases[] = {
      {0, {3.5, 19.5, 35.5, 51.5, 67.5}},
      {5 * kMs, {3.5, 19.5, 35.5, 51.5, 67.5}},
      {7 * kMs, {3.5, 27.5, 51.5, 75.5}},
  };
  for (const Case& c : cases) {
    TriggerSettings settings = Settings(TriggerMode::kNormal, TriggerSlope::kRising, 0.0);
    settings.holdoffNs = c.holdoffNs;
    std::vector<double> starts;
    for (const auto& [index, seen] : Feed(settings, square))
      if (seen.events & kSweepStarted) starts.push_back(seen.start / 1e6);
    EXPECT_EQ(starts, c.starts) << "holdoff " << c.holdoffNs / kMs << " ms";
  }
}

TEST(TriggerHysteresis, ThreeDeviationsAQuarterOfTheSpanAtMostTwoCodesAtLeast) {
  EXPECT_DOUBLE_EQ(TriggerHysteresis(0.001, 1.0), 0.003);
  EXPECT_DOUBLE_EQ(TriggerHysteresis(0.01, 0.02), 0.005) << "a small wave";
  EXPECT_DOUBLE_EQ(TriggerHysteresis(0.0, 0.0), 2 * kVoltsPerCode) << "a flat input";
}

TEST(NextTriggerMode, RollAutoNormalRoll) {
  EXPECT_EQ(NextTriggerMode(TriggerMode::kRoll), TriggerMode::kAuto);
  EXPECT_EQ(NextTriggerMode(TriggerMode::kAuto), TriggerMode::kNormal);
  EXPECT_EQ(NextTriggerMode(TriggerMode::kNormal), TriggerMode::kRoll);
}

}  // namespace
