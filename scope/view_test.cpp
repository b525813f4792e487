/*
 * Composes whole pictures from hand-filled records and compares their text, cell by cell, with the
 * expected layout. The fixture's tests share one record, one console screen and one picture at
 * file scope: SetUp resets the first two, ComposePicture writes the third and TextAt reads it
 * back. Several tests change a few fields and compose again, so whatever they set earlier still
 * holds. ShownRange is tested apart, on bins of its own.
 */
#include "scope/view.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

ScopeView view;
Picture picture;
Screen console;

// Takes a 1-based column and row, as the expectations count them, and gives '?' for a cell outside
// ASCII. Nothing is clipped, so the span must lie inside the picture.
std::string TextAt(int column, int row, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) {
    char32_t cell = picture.cells[row - 1][column - 1 + i];
    text += cell < 0x80 ? static_cast<char>(cell) : '?';
  }
  return text;
}

class ComposeTest : public ::testing::Test {
 protected:
  // Leaves no bins (a null pointer, count 0), no block and a zero scale; a test that sets none of
  // these composes the picture that way.
  void SetUp() override {
    view = ScopeView{};
    view.charset = Charset::kAscii;
    view.adc = 600;
    view.channel = 3;
    view.subChannel = 14;
    view.averaging = 16;
    view.settingsRead = true;
    view.secondsAcross = 10;
    view.maxVolts = -6.0;
    view.minVolts = 6.0;
    ScreenClear(console);
    console.cursorVisible = false;
  }
};

TEST_F(ComposeTest, LayoutOfAnEightyByTwentyFourWindow) {
  ChartBin bin = EmptyBin();
  AddToBin(bin, 32768, 1);
  view.bins = &bin;
  view.binCount = 1;
  // Two steps of 0.5 mV either side of 0 V: the ticks run from 1.0 mV on row 2 to -1.0 mV on row
  // 20, with 0 V midway on row 11.
  view.scale = VerticalScale{0.0, 0.0005, 2};
  view.held = true;
  ScreenMoveTo(console, 1, 24);
  ScreenPut(console, " hint", 5);
  ComposePicture(view, console, 80, 24, picture);

  EXPECT_EQ(TextAt(1, 1, 60), " ADC 600  C) channel 3  E) sub-channel 14  A) averaging 16  ");
  EXPECT_EQ(TextAt(69, 1, 12), "  scale held");
  EXPECT_EQ(TextAt(1, 2, 11), "    1.0 mV+") << "the top tick on the chart's first row";
  EXPECT_EQ(TextAt(1, 20, 11), "   -1.0 mV+") << "the bottom tick on its last row (20)";
  EXPECT_EQ(TextAt(1, 11, 11), "    0.0 mV+");
  EXPECT_EQ(TextAt(55, 11, 1), "-") << "the one bin, flat at 0 V, in the chart's last column";
  EXPECT_EQ(TextAt(1, 21, 8), "digital ");
  EXPECT_EQ(TextAt(55, 21, 1), "#");
  // The 44 chart columns are 43 steps wide, which four intervals cannot share evenly: the marks
  // fall in columns 12, 22, 33, 44 and 55, first 10 and then 11 apart.
  EXPECT_EQ(TextAt(12, 22, 44), "+---------+----------+----------+----------+");
  EXPECT_EQ(TextAt(1, 23, 16), "time       -10 s");
  EXPECT_EQ(TextAt(53, 23, 3), "now");
  EXPECT_EQ(TextAt(57, 2, 24), "Code  Volts  last second");
  EXPECT_EQ(TextAt(57, 13, 24), "Frequency               ") << "no block yet: labels alone";
  EXPECT_EQ(TextAt(57, 14, 24), "Amplitude               ");
  EXPECT_EQ(TextAt(57, 15, 24), "Mean                    ");
  EXPECT_EQ(TextAt(57, 22, 24), "Maximum                 ");
  EXPECT_EQ(TextAt(1, 24, 6), " hint ");
  EXPECT_FALSE(picture.cursorVisible);
}

TEST_F(ComposeTest, FiguresBarsAndThePromptCursor) {
  view.haveBlock = true;
  view.block.readings = 83000;
  view.block.mean = -3.6001;
  view.block.stdDev = 0.00034;
  view.block.peakToPeak = 0.0021;
  view.block.effRes = 14.5;
  view.block.noiseFree = 12.3;
  view.readingsPerSecond = 83000;
  view.maxVolts = -3.5985;
  view.minVolts = -3.6015;
  // A code's volts are its distance from 32768 times 0.000152588: 9176 is -23592 steps, or
  // -3.59986 V, shown as -3.5999.
  view.bars[0] = HistogramBar{9176, 9176, 10};
  view.bars[1] = HistogramBar{9175, 9175, 5};
  view.barCount = 2;
  ScreenMoveTo(console, 15, 24);
  console.cursorVisible = true;
  ComposePicture(view, console, 80, 24, picture);

  EXPECT_EQ(TextAt(57, 3, 24), " 9176 -3.5999 ##########");
  EXPECT_EQ(TextAt(57, 4, 24), " 9175 -3.6000 #####     ");
  EXPECT_EQ(TextAt(57, 15, 22), "Mean        -3.60010 V");
  EXPECT_EQ(TextAt(57, 16, 22), "Std dev       0.340 mV");
  EXPECT_EQ(TextAt(57, 17, 22), "Peak-peak     2.100 mV");
  EXPECT_EQ(TextAt(57, 18, 21), "Eff. res.   14.5 bits");
  EXPECT_EQ(TextAt(57, 19, 21), "Noise-free  12.3 bits");
  EXPECT_EQ(TextAt(57, 20, 20), "Readings/s     83000");
  EXPECT_EQ(TextAt(57, 22, 22), "Maximum      -3.5985 V");
  EXPECT_EQ(TextAt(57, 23, 22), "Minimum      -3.6015 V");
  // The block is there but the periodic figures are still as SetUp zeroed them: a dash, where
  // without a block the row keeps only its label.
  EXPECT_EQ(TextAt(57, 13, 24), "Frequency              -") << "a steady input";
  EXPECT_EQ(TextAt(57, 14, 24), "Amplitude              -");
  view.block.stdDev = 3.555956;  // a wave's: in volts
  view.block.peakToPeak = 9.999855;
  ComposePicture(view, console, 80, 24, picture);
  EXPECT_EQ(TextAt(57, 16, 22), "Std dev       3.5560 V");
  EXPECT_EQ(TextAt(57, 17, 22), "Peak-peak     9.9999 V");
  EXPECT_TRUE(picture.cursorVisible);
  EXPECT_EQ(picture.cursorColumn, 15);
  EXPECT_EQ(picture.cursorRow, 24);
}

// A fitted sine's frequency and amplitude to the digits their uncertainties
// support; the word for a sine the fit cannot be trusted on.
TEST_F(ComposeTest, FrequencyAndAmplitudeOfAPeriodicInput) {
  view.haveBlock = true;
  view.block.readings = 83000;
  // Each uncertainty is rounded to one digit, which sets the last decimal shown: 0.000031 gives
  // 13.00021(3), and 0.00012 gives 4.4999(1).
  view.periodic = PeriodicFigures{SineVerdict::kJudged, 13.000214, 0.000031, 4.49987, 0.00012};
  ComposePicture(view, console, 80, 24, picture);
  EXPECT_EQ(TextAt(57, 13, 24), "Frequency 13.00021(3) Hz");
  EXPECT_EQ(TextAt(57, 14, 24), "Amplitude    4.4999(1) V");
  view.periodic.amplitude = 0.0123456;  // below a volt: in mV
  view.periodic.amplitudeSigma = 0.0000042;
  ComposePicture(view, console, 80, 24, picture);
  EXPECT_EQ(TextAt(57, 14, 24), "Amplitude   12.346(4) mV");
  const std::pair<SineVerdict, const char*> words[] = {
      {SineVerdict::kNoSine, "-"},
      {SineVerdict::kClips, "clipped"},
      {SineVerdict::kTooFewPeriods, "slow"},
      {SineVerdict::kNearHalfRate, "fast"},
  };
  for (auto [verdict, word] : words) {
    view.periodic.verdict = verdict;
    ComposePicture(view, console, 80, 24, picture);
    std::string row = TextAt(57, 13, 24);
    EXPECT_EQ(row.substr(row.size() - std::strlen(word)), word);
    EXPECT_EQ(TextAt(57, 14, 24), "Amplitude              -") << word;
  }
}

// A larger window: a wider and taller chart, the panel at the right edge,
// the prompt row at the bottom.
TEST_F(ComposeTest, LargerWindowLargerChart) {
  // The chart gives up 36 columns (11 of labels, a gap of one, 24 of the panel) and 5 rows: 80 -
  // 36 = 44 and 24 - 5 = 19.
  EXPECT_EQ(ChartColumns(80), 44);
  EXPECT_EQ(ChartRows(24), 19);
  EXPECT_EQ(ChartColumns(132), 96);
  EXPECT_EQ(ChartRows(50), 45);
  EXPECT_EQ(ChartColumns(1000), kMaxPictureColumns - 36);
  ComposePicture(view, console, 132, 50, picture);
  EXPECT_EQ(TextAt(109, 2, 24), "Code  Volts  last second");
  EXPECT_EQ(TextAt(109, 49, 10), "Minimum   ");
  EXPECT_EQ(TextAt(12, 48, 3), "+--");
}

TEST_F(ComposeTest, KeySummaryOverTheChart) {
  // The summary's text starts in column 6, so it also covers part of the scale's labels.
  view.help = true;
  ComposePicture(view, console, 80, 24, picture);
  EXPECT_EQ(TextAt(6, 4, 4), "Keys");
  EXPECT_EQ(TextAt(6, 19, 13), "Esc, q  leave");
}

// A bin at each tick's level, one a column: in either charset the column's
// dots are in the row of that tick's label and its axis mark.
TEST_F(ComposeTest, EachTickLabelsTheRowOfItsLevel) {
  view.scale = VerticalScale{0.0, 1.0, 3};  // -3 V to +3 V, 7 ticks
  ChartBin bins[7];
  for (int k = 0; k < 7; ++k) {
    bins[k] = EmptyBin();
    AddToBin(bins[k], CodeOfVolts(3.0 - k), 0);
  }
  view.bins = bins;
  view.binCount = 7;
  for (Charset charset : {Charset::kUtf8, Charset::kAscii}) {
    view.charset = charset;
    // Charts of 19 and 55 rows, which put the seven ticks 3 and 9 rows apart.
    for (int rows : {24, 60}) {
      ComposePicture(view, console, 80, rows, picture);
      for (int k = 0; k < 7; ++k) {
        // The newest bin stands in the chart's last column, 55, so the seven bins take columns 49
        // to 55 and bin k is in 49 + k.
        int column = 12 + ChartColumns(80) - 7 + k;
        int dotRow = 0;
        for (int row = 2; row < 2 + ChartRows(rows); ++row)
          if (picture.cells[row - 1][column - 1] != U' ') dotRow = row;
        char label[16];
        std::snprintf(label, sizeof label, "%d V", 3 - k);
        // Labels end in column 10, just left of the axis: "-3 V" has four characters and starts in
        // column 11 - 4 = 7.
        EXPECT_EQ(TextAt(11 - static_cast<int>(std::strlen(label)), dotRow, std::strlen(label)),
                  label)
            << rows << " rows, level " << 3 - k;
        EXPECT_NE(picture.cells[dotRow - 1][10], charset == Charset::kUtf8 ? U'\u2502' : U'|');
        // Going back k columns from bin k reaches bin 0, whose level is the top tick on row 2; the
        // same character there means the same height within the row.
        EXPECT_EQ(picture.cells[dotRow - 1][column - 1], picture.cells[1][column - 1 - k])
            << "each level on the same dot of its row as the top one";
      }
    }
  }
}

// Triggered: the mode and slope on the title, the level on the scale's
// axis in its row, the trigger point under the first column, the time
// after it; in roll none of them.
TEST_F(ComposeTest, TriggerMarksAndTimeAfterTheTrigger) {
  view.scale = VerticalScale{0.0, 1.0, 3};  // 7 ticks, 3 rows apart
  view.trigger = TriggerMode::kNormal;
  view.slope = TriggerSlope::kFalling;
  // Five ticks below +3 V, which is on row 2, so the level's row is 2 + 5 * 3 = 17.
  view.triggerLevel = -2.0;
  view.sweepFromCrossing = true;
  ComposePicture(view, console, 80, 24, picture);
  EXPECT_EQ(TextAt(66, 1, 15), " normal falling");
  EXPECT_EQ(TextAt(1, 17, 11), "      -2 V>") << "the level's tick row";
  EXPECT_EQ(picture.colour[16][10], kColourMagenta);
  EXPECT_EQ(TextAt(12, 22, 2), "T-");
  EXPECT_EQ(TextAt(12, 23, 4), "0 s ");
  EXPECT_EQ(TextAt(30, 23, 6), " +5 s ");
  EXPECT_EQ(TextAt(50, 23, 6), " +10 s") << "the right edge";
  view.sweepFromCrossing = false;  // auto ran free
  ComposePicture(view, console, 80, 24, picture);
  EXPECT_EQ(TextAt(12, 22, 1), "+");
  // The level is still set to -2 V, yet its row must go back to the plain tick mark.
  view.trigger = TriggerMode::kRoll;
  ComposePicture(view, console, 80, 24, picture);
  EXPECT_EQ(TextAt(1, 17, 11), "      -2 V+");
  EXPECT_EQ(TextAt(12, 23, 5), "-10 s");
  EXPECT_EQ(TextAt(53, 23, 3), "now");
}

TEST(ShownRange, TheBinsInViewOnly) {
  ChartBin bins[3] = {EmptyBin(), EmptyBin(), EmptyBin()};
  // Code 0, about -5 V, is in the oldest bin; with two columns only the newest two bins are in
  // view, so it must not become the low.
  AddToBin(bins[0], 0, 0);
  AddToBin(bins[1], 32768, 0);
  AddToBin(bins[2], 32770, 0);
  double low = 1, high = 1;
  ASSERT_TRUE(ShownRange(bins, 3, 2, low, high));
  EXPECT_DOUBLE_EQ(low, 0.0);
  EXPECT_DOUBLE_EQ(high, 2 * 0.000152588);
  EXPECT_FALSE(ShownRange(bins, 0, 2, low, high));
}

}  // namespace
