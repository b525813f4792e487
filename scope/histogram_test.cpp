/*
 * Checks how codes are grouped into bars and how a bar's length is rounded. The grouping tests
 * share one block of statistics, which Fill resets before adding readings, so they do not depend
 * on their order.
 */
#include "scope/histogram.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Kept out of the stack: half a megabyte.
CaptureStats stats;

void Fill(std::initializer_list<std::pair<int, int>> codes) {
  ResetCaptureStats(stats);
  for (auto [code, times] : codes)
    for (int i = 0; i < times; ++i) AddReading(stats, code, 0);
}

TEST(HistogramBars, EvenGroupsOfCodesHighestFirst) {
  // Six codes in three rows make bars of two: 104 to 105 with 2 readings, 102 to 103 with none,
  // 100 to 101 with 3 + 1.
  Fill({{100, 3}, {101, 1}, {105, 2}});
  HistogramBar bars[16];
  ASSERT_EQ(HistogramBars(stats, bars, 3), 3);
  EXPECT_EQ(bars[0].firstCode, 104);
  EXPECT_EQ(bars[0].lastCode, 105);
  EXPECT_EQ(bars[0].count, 2u);
  EXPECT_EQ(bars[1].count, 0u);
  EXPECT_EQ(bars[2].firstCode, 100);
  EXPECT_EQ(bars[2].count, 4u);

  ASSERT_EQ(HistogramBars(stats, bars, 4), 3) << "two codes a bar: three bars hold them";
  ASSERT_EQ(HistogramBars(stats, bars, 16), 6) << "a code a bar";
  EXPECT_EQ(bars[0].firstCode, 105);
  EXPECT_EQ(bars[5].count, 3u);

  ASSERT_EQ(HistogramBars(stats, bars, 4), 3);
  // All 65536 codes in two bars of 32768, reaching both ends of the histogram.
  Fill({{0, 1}, {65535, 1}});
  ASSERT_EQ(HistogramBars(stats, bars, 2), 2) << "the whole range";
  EXPECT_EQ(bars[0].lastCode, 65535);
  EXPECT_EQ(bars[1].firstCode, 0);
}

TEST(HistogramBars, TimeOutsAloneGiveNoBars) {
  Fill({});
  AddReading(stats, kNoCode, 0);
  HistogramBar bars[4];
  EXPECT_EQ(HistogramBars(stats, bars, 4), 0);
}

TEST(DrawBar, EighthsInUtf8WholeCellsInAscii) {
  struct Case {
    uint64_t count, largest;
    int width;
    Charset charset;
    std::u32string cells;
  } cases[] = {
      {8, 8, 2, Charset::kUtf8, U"\u2588\u2588"},
      {3, 8, 2, Charset::kUtf8, U"\u258a "},     // six eighths
      {1, 1000, 2, Charset::kUtf8, U"\u258f "},  // one reading shows
      {0, 8, 2, Charset::kUtf8, U"  "},
      {3, 8, 4, Charset::kAscii, U"##  "},
      {1, 1000, 4, Charset::kAscii, U"#   "},
  };
  for (const Case& c : cases) {
    // Filled with '?' so that the blanks after the bar are checked as well.
    std::u32string cells(c.width, U'?');
    DrawBar(c.count, c.largest, c.width, c.charset, cells.data());
    EXPECT_EQ(cells, c.cells) << c.count << " of " << c.largest;
  }
}

}  // namespace
