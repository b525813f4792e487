/*
 * Prints a hand-filled and a fresh record on the fake screen and compares text and position,
 * blanks included.
 */
#include "polled/panel.h"

#include <gtest/gtest.h>

#include <string>

#include "console/fake_console.h"

namespace {

TEST(BlockStatsPanel, PrintsTheThreeLinesAtTheirPositions) {
  FakeConsoleReset();
  BlockStats stats;
  stats.mean = -0.25;
  stats.stdDev = 1.5612494995995996;
  stats.effRes = 2.5;
  PrintBlockStats(stats);
  std::string blank(80, ' ');
  // 39 blanks put the text at column 40, and 39 + 29 + 12 fills the 80 columns, so a stray
  // character anywhere on the row fails.
  EXPECT_EQ(FakeRow(17),
            blank.substr(0, 39) + "Average      -0.2500 v       " + blank.substr(0, 12));
  EXPECT_EQ(FakeRow(18), blank);
  EXPECT_EQ(FakeRow(19),
            blank.substr(0, 39) + "Standard deviation    1.5612 v    " + blank.substr(0, 7));
  EXPECT_EQ(FakeRow(20),
            blank.substr(0, 39) + "Effective Resolution    2.5   bits" + blank.substr(0, 7));
}

// These zeros are what the panel shows until a first block completes.
TEST(BlockStatsPanel, FreshRecordShowsZeros) {
  FakeConsoleReset();
  PrintBlockStats(BlockStats{});
  EXPECT_EQ(FakeText(40, 17, 29), "Average       0.0000 v       ");
  EXPECT_EQ(FakeText(40, 19, 34), "Standard deviation    0.0000 v    ");
  EXPECT_EQ(FakeText(40, 20, 34), "Effective Resolution    0.0   bits");
}

}  // namespace
