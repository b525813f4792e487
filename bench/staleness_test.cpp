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
  std::vector<double> toProgramMs, toScreenMs;
};

// The board toggles at 3, 6, 9 s; the program starts polled mode at 1 s
// with the input off.
const Case kCases[] = {
    {"EachToggleTimedFromTheBoard",
     {{1.0, false, 1}, {3.0, true, 600}, {6.0, false, 900}, {9.0, true, 1200}},
     {{1.02, false, false}, {3.02, true, true}, {6.03, false, true}, {9.01, true, true}},
     true,
     {0, 0, 0},
     {20, 30, 10}},
    {"PhaseFromTheEarliestNoticedToggle",
     {{1.0, false, 1}, {3.010, true, 600}, {6.002, false, 900}, {9.030, true, 1200}},
     {{1.02, false, false}, {3.5, true, true}, {6.5, false, true}, {9.5, true, true}},
     true,
     {8, 0, 28},
     {498, 498, 498}},
    {"FirstReadingCatchingUpNeverShownIsPassedOver",
     {{1.0, false, 1}, {1.0001, true, 2}, {6.0, false, 900}},
     {{1.02, true, false}, {6.05, false, true}},
     true,
     {0},
     {50}},
    {"ChangeSeenOnAFreshPolledScreenIsNotTimed",
     {{1.0, false, 1}, {3.0, true, 300}, {6.0, false, 900}},
     {{1.02, false, false}, {5.0, true, false}, {6.1, false, true}},
     true,
     {0},
     {100}},
    {"RecordsOutOfStep",
     {{3.0, true, 300}, {6.0, false, 900}},
     {{1.02, false, false}, {3.1, true, true}},
     false,
     {},
     {}},
};

class MatchStalenessTest : public ::testing::TestWithParam<Case> {};

TEST_P(MatchStalenessTest, TimesTheScreenFromTheToggle) {
  const Case& c = GetParam();
  Staleness s = MatchStaleness(c.program, c.screen);
  EXPECT_EQ(s.inStep, c.inStep);
  ASSERT_EQ(s.samples.size(), c.toScreenMs.size());
  for (size_t i = 0; i < s.samples.size(); ++i) {
    EXPECT_NEAR(s.samples[i].boardToProgram * 1e3, c.toProgramMs[i], 1e-6) << i;
    EXPECT_NEAR(s.samples[i].boardToScreen * 1e3, c.toScreenMs[i], 1e-6) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MatchStalenessTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return row.param.name; });

}  // namespace
