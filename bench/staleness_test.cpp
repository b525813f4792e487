/*
 * Runs MatchStaleness on hand-written pairs of records and compares the samples it returns, in
 * milliseconds. A row of kCases holds the program's states, the screen's states and the expected
 * outcome, and becomes one named test. Board start and period are the same for the whole table, so
 * the delays can be worked out by hand from the toggles.
 */
#include "bench/staleness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  std::string name;
  std::vector<ProgramState> program;
  std::vector<ScreenState> screen;
  bool inStep;
  std::vector<double> toProgramMs, toScreenMs;  // from the first toggle into the state
  // In the row with missed toggles the screen shows the change at 11.5 s: 7500 ms after the first
  // toggle into on at 4 s, but 1500 ms after the latest one at 10 s.
  std::vector<double> latestToScreenMs;         // empty: as toScreenMs
};

// The board starts at 1 s and toggles at 4, 7, 10 s, on at 4 and 10; the
// program draws the polled header at 1 s with the input off.
const Case kCases[] = {
    {"EachToggleTimedFromTheBoard",
     {{1.0, false, 1}, {4.0, true, 600}, {7.01, false, 900}, {10.03, true, 1200}},
     {{1.02, false, false}, {4.02, true, true}, {7.5, false, true}, {10.04, true, true}},
     true,
     {0, 10, 30},
     {20, 500, 40},
     {}},
    {"MissedTogglesTimedFromTheFirstAndTheLatestIntoTheStateShown",
     {{1.0, false, 1}, {11.0, true, 600}},
     {{1.02, false, false}, {11.5, true, true}},
     true,
     {7000},
     {7500},
     {1500}},
    {"StartMovedBackToAChangeNoticedBeforeItsToggle",
     {{1.0, false, 1}, {3.99995, true, 600}, {7.0, false, 900}},
     {{1.02, false, false}, {4.0, true, true}, {7.1, false, true}},
     true,
     {0, 0.05},
     {0.05, 100.05},
     {}},
    {"FirstReadingCatchingUpNeverShownIsPassedOver",
     {{5.0, false, 1}, {5.0001, true, 2}, {7.0, false, 900}},
     {{5.02, true, false}, {7.05, false, true}},
     true,
     {0},
     {50},
     {}},
    {"ChangeSeenOnAFreshPolledScreenIsNotTimed",
     {{1.0, false, 1}, {4.0, true, 300}, {7.0, false, 900}},
     {{1.02, false, false}, {5.0, true, false}, {7.1, false, true}},
     true,
     {0},
     {100},
     {}},
    {"RecordsOutOfStep",
     {{4.0, true, 300}, {7.0, false, 900}},
     {{1.02, false, false}, {4.1, true, true}},
     false,
     {},
     {},
     {}},
};

class MatchStalenessTest : public ::testing::TestWithParam<Case> {};

TEST_P(MatchStalenessTest, TimesTheScreenFromTheToggle) {
  const Case& c = GetParam();
  Staleness s = MatchStaleness(c.program, c.screen, 1.0);
  EXPECT_EQ(s.inStep, c.inStep);
  // Stops the test on a wrong count, since the loop uses the sample's index in the expected
  // vectors.
  ASSERT_EQ(s.samples.size(), c.toScreenMs.size());
  for (size_t i = 0; i < s.samples.size(); ++i) {
    // The tolerance, a millionth of a millisecond, absorbs rounding in the subtractions yet still
    // shows the 0.05 ms by which one row moves the start back.
    EXPECT_NEAR(s.samples[i].boardToProgram * 1e3, c.toProgramMs[i], 1e-6) << i;
    EXPECT_NEAR(s.samples[i].boardToScreen * 1e3, c.toScreenMs[i], 1e-6) << i;
    double latest = c.latestToScreenMs.empty() ? c.toScreenMs[i] : c.latestToScreenMs[i];
    EXPECT_NEAR(s.samples[i].latestToScreen * 1e3, latest, 1e-6) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MatchStalenessTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return row.param.name; });

}  // namespace
