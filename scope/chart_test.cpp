/*
 * Draws small hand-made sets of bins into a grid in memory and compares whole rows of characters,
 * and of colours as letters, with the expected pictures. Bin builds the input through EmptyBin and
 * AddToBin, and Grid owns the cells that the drawing functions write. The cases cover spans and
 * means in both character sets, clipping at the scale's edges, alignment to the right, colours,
 * the digital strip and the time axis.
 */
#include "scope/chart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kZero = 32768;             // the code of 0 V
constexpr int kHalfVolt = 3277;          // codes in a little over 0.5 V
constexpr int kOneVolt = 6554;           // codes in a little over 1 V
const VerticalScale kUnit{0.0, 1.0, 1};  // -1 V to +1 V

// The count of readings with the input on is set directly, so a test can choose it without saying
// which readings they were.
ChartBin Bin(std::vector<int> codes, int digitalOn = 0) {
  ChartBin bin = EmptyBin();
  for (int code : codes) AddToBin(bin, code, 0);
  bin.digitalOn = digitalOn;
  return bin;
}

// The area's rows as text, a string per row.
struct Grid {
  int columns, rows;
  std::u32string cells;
  std::vector<uint8_t> colours;
  // Cells start as '?' and colours as 99, which Colours also shows as '?', so a cell the drawing
  // failed to write stands out from one it blanked.
  Grid(int c, int r) : columns(c), rows(r), cells(c * r, U'?'), colours(c * r, 99) {}
  // The area points into this grid's own buffers, so the grid must outlive its use. The stride
  // equals the width, as the area is the whole grid.
  CellArea Area() { return CellArea{cells.data(), columns, columns, rows, colours.data()}; }
  std::u32string Row(int row) const { return cells.substr(row * columns, columns); }
  // A row's colours, a letter a cell: d(efault), c(yan), y(ellow), r(ed),
  // g(reen).
  std::string Colours(int row) const {
    std::string letters;
    for (int column = 0; column < columns; ++column) {
      switch (colours[row * columns + column]) {
        case kColourDefault:
          letters += 'd';
          break;
        case kColourCyan:
          letters += 'c';
          break;
        case kColourYellow:
          letters += 'y';
          break;
        case kColourRed:
          letters += 'r';
          break;
        case kColourGreen:
          letters += 'g';
          break;
        default:
          letters += '?';
      }
    }
    return letters;
  }
};

struct ChartCase {
  const char* what;
  std::vector<ChartBin> bins;
  VerticalScale scale;
  Charset charset;
  std::vector<std::u32string> rows;
};

TEST(DrawChart, EachBinItsSpanAndMean) {
  // Each expected string is one cell wide, and their number sets the height of the area. In the
  // first case two cell rows give dot rows 0 to 7, and the span covers 1 to 5 with the mean on 3.
  // The upper cell therefore has left dots 0x02, 0x04 and 0x40 and right dot 0x80, U+28C6; the
  // lower has 0x01 and 0x02, U+2803.
  const ChartCase cases[] = {
      {"braille: full span, mean on the middle",
       {Bin({kZero - kOneVolt, kZero + kOneVolt})},
       kUnit,
       Charset::kUtf8,
       {U"\u28c6", U"\u2803"}},
      {"braille: flat at 0 V", {Bin({kZero, kZero})}, kUnit, Charset::kUtf8, {U"\u28c0", U" "}},
      {"braille: positive full scale clipped at the top",
       {Bin({65535})},
       kUnit,
       Charset::kUtf8,
       {U"\u2809", U" "}},
      {"braille: negative full scale clipped at the bottom",
       {Bin({0})},
       kUnit,
       Charset::kUtf8,
       {U" ", U"\u28c0"}},
      {"braille: a span across two rows",
       {Bin({kZero - kHalfVolt, kZero + kHalfVolt})},
       kUnit,
       Charset::kUtf8,
       {U"\u28c4", U"\u2801"}},
      {"braille: a negative level at its scale's centre, the middle row",
       {Bin({9175})},
       VerticalScale{-3.6, 0.001, 2},
       Charset::kUtf8,
       {U" ", U"\u2812", U" "}},
      {"ascii: span with its mean",
       {Bin({kZero - kOneVolt, kZero + kOneVolt})},
       kUnit,
       Charset::kAscii,
       {U"|", U"|", U"*", U"|"}},
      {"ascii: flat", {Bin({kZero})}, kUnit, Charset::kAscii, {U" ", U" ", U"-", U" "}},
      {"ascii: clipped both ways",
       {Bin({0, 65535})},
       kUnit,
       Charset::kAscii,
       {U"|", U"|", U"*", U"|"}},
  };
  for (const ChartCase& c : cases) {
    Grid grid(1, static_cast<int>(c.rows.size()));
    DrawChart(c.bins.data(), static_cast<int>(c.bins.size()), c.scale, c.charset, grid.Area());
    for (int row = 0; row < grid.rows; ++row) EXPECT_EQ(grid.Row(row), c.rows[row]) << c.what;
  }
}

// The newest bin in the rightmost column; older ones beyond the width left
// out; empty bins and no scale leave blanks.
TEST(DrawChart, NewestOnTheRight) {
  // Four bins meet three columns: the bin of code 0 drops out, and the empty bin keeps its column
  // as a gap between its neighbours. Had the oldest bin been drawn, its dots would show in the
  // lower row.
  std::vector<ChartBin> bins = {Bin({0}), Bin({kZero}), EmptyBin(), Bin({65535})};
  Grid braille(3, 2);
  DrawChart(bins.data(), 4, kUnit, Charset::kUtf8, braille.Area());
  EXPECT_EQ(braille.Row(0), U"\u28c0 \u2809");
  EXPECT_EQ(braille.Row(1), U"   ");
  Grid grid(3, 1);
  // Two bins in three columns leave the left one blank. With a single row, both levels fall on it
  // and look alike; the four-row grid below tells them apart.
  DrawChart(bins.data(), 2, kUnit, Charset::kAscii, grid.Area());
  EXPECT_EQ(grid.Row(0), U" --");
  Grid tall(3, 4);
  DrawChart(bins.data(), 2, kUnit, Charset::kAscii, tall.Area());
  EXPECT_EQ(tall.Row(2), U"  -");
  EXPECT_EQ(tall.Row(3), U" - ");
  // The grid still holds the two dashes of the drawing before, so blank rows show that old cells
  // are cleared even when there is no scale to draw with.
  DrawChart(bins.data(), 2, VerticalScale{}, Charset::kAscii, tall.Area());
  for (int row = 0; row < 4; ++row) EXPECT_EQ(tall.Row(row), U"   ");
}

// The band, its mean apart, and readings at the converter's ends in red:
// a span of +-1 V, one at the highest code, one at the lowest.
TEST(DrawChart, TheBandTheMeanAndTheRangeEndsInTheirColours) {
  std::vector<ChartBin> bins = {Bin({kZero - kOneVolt, kZero + kOneVolt}), Bin({65535}), Bin({0})};
  Grid ascii(3, 4);
  DrawChart(bins.data(), 3, kUnit, Charset::kAscii, ascii.Area());
  // The bin at code 65535 has its span, mean and range end in one cell, and red is left on top;
  // the bin at code 0 does the same in the bottom row.
  EXPECT_EQ(ascii.Colours(0), "crd");
  EXPECT_EQ(ascii.Colours(1), "cdd");
  EXPECT_EQ(ascii.Colours(2), "ydd") << "the mean's row";
  EXPECT_EQ(ascii.Colours(3), "cdr");
  Grid braille(3, 2);
  DrawChart(bins.data(), 3, kUnit, Charset::kUtf8, braille.Area());
  // The mean on dot row 3 lies in the same cell as the band's dot rows 1 to 3, so the cell turns
  // yellow and only the lower one keeps the band's colour.
  EXPECT_EQ(braille.Colours(0), "yrd") << "the mean's dot shares the band's first cell";
  EXPECT_EQ(braille.Colours(1), "cdr");
}

TEST(DrawDigitalStrip, OnOffOrBothPerBin) {
  // Only the number of readings and how many were on matter to the strip; the codes 1 and 2 are
  // fillers. Four bins in five columns leave column 0 blank, and the empty bin blanks the last.
  std::vector<ChartBin> bins = {Bin({1, 2}, 2), Bin({1, 2}, 0), Bin({1, 2}, 1), EmptyBin()};
  Grid grid(5, 1);
  DrawDigitalStrip(bins.data(), 4, Charset::kAscii, grid.Area());
  EXPECT_EQ(grid.Row(0), U" #_+ ");
  // A bin that was on for only some of its readings is green as well.
  EXPECT_EQ(grid.Colours(0), "dgdgd") << "green where it was on";
  DrawDigitalStrip(bins.data(), 4, Charset::kUtf8, grid.Area());
  EXPECT_EQ(grid.Row(0), U" \u2588\u2581\u2584 ");
}

TEST(DrawTimeAxis, TicksAtTheQuartersMarkersUnderChanges) {
  std::vector<ChartBin> bins(3, Bin({1}));
  bins[0].joined = true;
  bins[1].marker = true;
  bins[2].marker = bins[2].joined = true;
  // Nine columns put ticks at 0, 2, 4, 6 and 8, and the three bins take columns 6 to 8. The ticks
  // at 6 and 8 are thus replaced, and the last bin, with both flags set, shows the marker.
  Grid grid(9, 1);
  DrawTimeAxis(bins.data(), 3, Charset::kAscii, grid.Area());
  EXPECT_EQ(grid.Row(0), U"+-+-+-~^^");
  DrawTimeAxis(bins.data(), 3, Charset::kUtf8, grid.Area());
  EXPECT_EQ(grid.Row(0), U"\u252c\u2500\u252c\u2500\u252c\u2500\u2248\u25b2\u25b2");
}

}  // namespace
