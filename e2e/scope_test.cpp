// q47-sim scope as a user sees it: run in a pseudo-terminal, its output
// rendered by a terminal emulator, keys typed into it. Each test runs the
// program in a fresh directory of its own.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "board/sim_board.h"
#include "e2e/harness.h"
#include "testing/program_run.h"
#include "testing/settings_file.h"
#include "testing/temp_dir_fixture.h"

namespace {

// The 80x24 layout: the chart in columns 12 to 55, rows 2 to 20.
constexpr int kChartLeft = 12;
constexpr int kChartRight = 55;
constexpr int kChartTop = 2;
constexpr int kChartBottom = 20;

const std::string kHint = " Esc/q leave  ? keys";

bool IsBraille(const std::string& cell) {
  // U+2800 to U+28FF: E2 A0 80 to E2 A3 BF.
  return cell.size() == 3 && static_cast<unsigned char>(cell[0]) == 0xE2 &&
         (static_cast<unsigned char>(cell[1]) & 0xFC) == 0xA0;
}

// The chart's cells that are not blank.
std::vector<std::string> ChartCells(const Term& t) {
  std::vector<std::string> cells;
  for (int row = kChartTop; row <= kChartBottom; ++row)
    for (int column = kChartLeft; column <= kChartRight; ++column) {
      std::string cell = CellText(t, column, row);
      if (cell != " ") cells.push_back(cell);
    }
  return cells;
}

std::string ChartText(const Term& t) {
  std::string text;
  for (int row = kChartTop; row <= kChartBottom; ++row) text += TextAt(t, kChartLeft, row, 44);
  return text;
}

// The figure after a panel label (column 57 on), as a number; -1 when blank.
double Figure(const Term& t, int row) {
  std::string value = TextAt(t, 67, row, 11);
  if (value.find_first_not_of(' ') == std::string::npos) return -1.0;
  return std::stod(value);
}

class Scope : public TempDirTest {
 protected:
  Scope() : TempDirTest("q47-scope-") {}
  void TearDown() override {
    StopProgram(t_);  // before its directory goes
    TempDirTest::TearDown();
  }

  std::string SettingsPath() const { return dir_ + "/" + kSettingsFileName; }

  void Start(const char* locale = "C", int rows = 24, int columns = 80,
             const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv = {Q47_SIM_PATH, "scope"};
    argv.insert(argv.end(), options.begin(), options.end());
    std::vector<std::string> env = {std::string("LC_ALL=") + locale};
    if (stepped_) env.push_back(std::string(kSimClockVariable) + "=" + kSimClockStepped);
    ASSERT_TRUE(StartProgram(t_, argv, dir_, rows, columns, env));
  }

  // Started, and the chart shows readings.
  void StartShowing(const char* locale = "C") {
    ASSERT_NO_FATAL_FAILURE(Start(locale));
    ASSERT_TRUE(WaitFor(t_, [](const Term& s) { return !ChartCells(s).empty(); }))
        << ScreenDump(t_);
  }

  void Keys(const std::string& bytes) { ASSERT_TRUE(WriteKeys(t_, bytes)); }

  bool Shows(int column, int row, const std::string& text) {
    return WaitForText(t_, column, row, text);
  }

  // Leaves with `key`: status 0, the terminal given back.
  void LeaveWith(const std::string& key) {
    if (key == "\x1b") {
      ASSERT_TRUE(WriteEscape(t_));
    } else {
      Keys(key);
    }
    ASSERT_TRUE(WaitExit(t_)) << ScreenDump(t_);
    EXPECT_EQ(ExitStatus(t_), 0);
    EXPECT_FALSE(t_.altScreen);
    EXPECT_TRUE(t_.cursorVisible);
    EXPECT_TRUE(LineModeOn(t_)) << "the terminal is left in raw mode";
  }

  Term t_;
  bool stepped_ = false;  // the program on the simulated board's stepped clock
};

TEST_F(Scope, AsciiWhereTheLocaleIsNotUtf8) {
  ASSERT_NO_FATAL_FAILURE(StartShowing("C"));
  EXPECT_TRUE(t_.altScreen);
  EXPECT_FALSE(LineModeOn(t_));
  EXPECT_TRUE(Shows(1, 1, " ADC 600 (defaults)  C) channel 0  E) sub-channel 0  A) averaging 1"))
      << ScreenDump(t_);
  EXPECT_TRUE(Shows(1, 24, kHint)) << ScreenDump(t_);
  EXPECT_TRUE(Shows(53, 23, "now"));
  EXPECT_TRUE(Shows(12, 23, "-10 s"));
  EXPECT_TRUE(Shows(1, 21, "digital"));
  for (const std::string& cell : ChartCells(t_))
    EXPECT_TRUE(cell == "|" || cell == "*" || cell == "-") << "'" << cell << "'\n"
                                                           << ScreenDump(t_);
  EXPECT_TRUE(CellText(t_, 11, 2) == "+" || CellText(t_, 11, 2) == "|");
  // The first block's figures after a second: the readings a second near the
  // bus's 83,333 at averaging 1 (well above a tenth of it however loaded).
  ASSERT_TRUE(WaitFor(t_, [](const Term& s) { return Figure(s, 20) > 0; })) << ScreenDump(t_);
  EXPECT_GT(Figure(t_, 20), 8000);
  EXPECT_LE(Figure(t_, 20), 84000);
  EXPECT_TRUE(Shows(57, 18, "Eff. res.")) << ScreenDump(t_);
}

TEST_F(Scope, BrailleWhereTheLocaleIsUtf8) {
  ASSERT_NO_FATAL_FAILURE(StartShowing("C.UTF-8"));
  std::vector<std::string> cells = ChartCells(t_);
  ASSERT_FALSE(cells.empty());
  for (const std::string& cell : cells) EXPECT_TRUE(IsBraille(cell)) << ScreenDump(t_);
  EXPECT_TRUE(WaitFor(t_, [](const Term& s) { return CellText(s, 11, 2) == "\u2524"; }))
      << ScreenDump(t_);
}

// The rows each chart column's trace covers, first and last, and its mean's
// row ('*' in ASCII); the newest column, still filling, is left out.
struct ColumnSpan {
  int first = 0;
  int last = 0;
  int mean = 0;
};

std::vector<ColumnSpan> ColumnSpans(const Term& t) {
  std::vector<ColumnSpan> spans;
  for (int column = kChartLeft; column < kChartRight; ++column) {
    ColumnSpan span;
    for (int row = kChartTop; row <= kChartBottom; ++row) {
      std::string cell = CellText(t, column, row);
      if (cell == " ") continue;
      if (!span.first) span.first = row;
      span.last = row;
      if (cell == "*" || cell == "-") span.mean = row;
    }
    if (span.first) spans.push_back(span);
  }
  return spans;
}

// The grounded input gives a flat trace: every column's mean on the same
// row, give or take one, its span the noise's, and figures of the
// converter's own noise.
TEST_F(Scope, GroundedInputIsAFlatTrace) {
  ASSERT_TRUE(WriteFileBytes(SettingsPath(), SettingsFileText(600, 1, kSimGroundInput)));
  ASSERT_NO_FATAL_FAILURE(StartShowing());
  ASSERT_TRUE(WaitFor(t_, [](const Term& s) { return Figure(s, 20) > 0; })) << ScreenDump(t_);
  PumpFor(t_, Millis{500});
  std::vector<ColumnSpan> spans = ColumnSpans(t_);
  ASSERT_GT(spans.size(), 3u) << ScreenDump(t_);
  int low = kChartBottom, high = kChartTop;
  for (const ColumnSpan& span : spans) {
    low = std::min(low, span.mean);
    high = std::max(high, span.mean);
    EXPECT_LT(span.last - span.first, kChartBottom - kChartTop) << ScreenDump(t_);
  }
  EXPECT_LE(high - low, 1) << ScreenDump(t_);
  EXPECT_LT(std::abs(Figure(t_, 15)), 0.001) << "mean near 0 V\n" << ScreenDump(t_);
  double sigma = Figure(t_, 16) / 1000.0 / 0.000152588;  // codes
  EXPECT_GT(sigma, kSimNoiseCodes * 0.7) << ScreenDump(t_);
  EXPECT_LT(sigma, kSimNoiseCodes * 1.5) << ScreenDump(t_);
}

// The sine, slightly over full scale: at 10 s across every column spans
// the converter's whole range (the scale +-6 V, ticks 2 V apart); at 0.1 s
// across the columns trace the wave. On the stepped clock, where a busy
// machine leaves no gap in the readings: a column 2.3 ms wide that a gap
// spans stays blank.
TEST_F(Scope, SineSpansTheChart) {
  stepped_ = true;
  ASSERT_TRUE(WriteFileBytes(SettingsPath(), SettingsFileText(600, 1, kSimSineInput)));
  ASSERT_NO_FATAL_FAILURE(StartShowing());
  ASSERT_TRUE(Shows(1, 2, "       6 V+")) << ScreenDump(t_);
  EXPECT_TRUE(Shows(1, 20, "      -6 V+")) << ScreenDump(t_);
  PumpFor(t_, Millis{800});
  std::vector<ColumnSpan> spans = ColumnSpans(t_);
  ASSERT_GT(spans.size(), 2u) << ScreenDump(t_);
  for (const ColumnSpan& span : spans)
    EXPECT_GE(span.last - span.first, 14) << "+-5 V of +-6 V on 19 rows\n" << ScreenDump(t_);

  Keys("------");
  ASSERT_TRUE(Shows(12, 23, "-0.1 s")) << ScreenDump(t_);
  ASSERT_TRUE(WaitFor(
      t_, [](const Term& s) { return ColumnSpans(s).size() > 30; }, Millis{20000}))
      << ScreenDump(t_);
  int tops[kChartBottom + 1] = {};
  for (const ColumnSpan& span : ColumnSpans(t_)) ++tops[span.first];
  int distinct = 0;
  for (int count : tops) distinct += count > 0;
  EXPECT_GT(distinct, 5) << "the columns' tops rise and fall with the wave\n" << ScreenDump(t_);
}

// The generator's sine within the range: its fitted frequency and
// amplitude among the figures. The grounded input has none ("-"), nor does
// the 3/14 sine, which clips.
TEST_F(Scope, FrequencyAndAmplitudeOfASineOnly) {
  ASSERT_NO_FATAL_FAILURE(
      Start("C", 24, 80, {"--generator", "3/11=sine:4.5V:13Hz", "-c", "3", "-e", "11"}));
  auto frequencyShows = [](const std::string& text) {
    return [text](const Term& s) { return TextAt(s, 57, 13, 24).find(text) != std::string::npos; };
  };
  ASSERT_TRUE(WaitFor(t_, frequencyShows(" Hz"), Millis{20000})) << ScreenDump(t_);
  EXPECT_NEAR(Figure(t_, 13), 13.0, 0.01) << ScreenDump(t_);
  EXPECT_NEAR(Figure(t_, 14), 4.5, 0.05) << ScreenDump(t_);
  EXPECT_EQ(TextAt(t_, 57 + 24 - 4, 13, 4), ") Hz") << "with its uncertainty\n" << ScreenDump(t_);
  EXPECT_EQ(TextAt(t_, 57 + 24 - 3, 14, 3), ") V") << ScreenDump(t_);
  Keys("E");
  ASSERT_TRUE(Shows(1, 24, "Enter sub channel")) << ScreenDump(t_);
  Keys("x12\r");  // the grounded input
  ASSERT_TRUE(Shows(1, 1, " ADC 600 (defaults)  C) channel 3  E) sub-channel 12 "))
      << ScreenDump(t_);
  PumpFor(t_, Millis{2500});  // the block after the change and one of ground alone
  EXPECT_EQ(TextAt(t_, 57, 13, 24), "Frequency              -") << ScreenDump(t_);
  EXPECT_EQ(TextAt(t_, 57, 14, 24), "Amplitude              -") << ScreenDump(t_);
  Keys("E");
  ASSERT_TRUE(Shows(1, 24, "Enter sub channel")) << ScreenDump(t_);
  Keys("x14\r");  // 5.1 V: clipped at both ends
  EXPECT_TRUE(WaitFor(t_, frequencyShows("clipped"), Millis{20000})) << ScreenDump(t_);
  EXPECT_EQ(TextAt(t_, 57, 14, 24), "Amplitude              -") << ScreenDump(t_);
}

// The rows a chart column's trace covers, first and last; 0 and 0 when
// the column is blank.
std::pair<int, int> ColumnRows(const std::string& chart, int column) {
  int first = 0, last = 0;
  for (int row = 0; row <= kChartBottom - kChartTop; ++row) {
    if (chart[row * 44 + column] == ' ') continue;
    if (!first) first = row + 1;
    last = row + 1;
  }
  return {first, last};
}

// Of the columns two charts (ChartText) both draw, the share whose traces
// start and end on the same rows, give or take one.
double Alike(const std::string& a, const std::string& b) {
  int both = 0, alike = 0;
  for (int column = 0; column < 44; ++column) {
    auto [aFirst, aLast] = ColumnRows(a, column);
    auto [bFirst, bLast] = ColumnRows(b, column);
    if (!aFirst || !bFirst) continue;
    ++both;
    alike += std::abs(aFirst - bFirst) <= 1 && std::abs(aLast - bLast) <= 1;
  }
  return both ? static_cast<double>(alike) / both : 0.0;
}

// Auto at 0.2 s across: each sweep starts where the sine rises through the
// level (the middle of the last second, near 0 V), so the wave stands
// still; the trigger point and the level are marked. On the stepped clock,
// so that a busy machine leaves no gap in the readings for the crossing to
// fall into: a late trigger would shift the sweep as a faulty one does.
TEST_F(Scope, TriggeredSineStandsStill) {
  stepped_ = true;
  ASSERT_TRUE(WriteFileBytes(SettingsPath(), SettingsFileText(600, 1, kSimSineInput)));
  ASSERT_NO_FATAL_FAILURE(StartShowing());
  Keys("-----T");  // 10 s to 0.2 s across
  ASSERT_TRUE(Shows(68, 1, "  auto rising")) << ScreenDump(t_);
  ASSERT_TRUE(Shows(12, 23, "0 s ")) << ScreenDump(t_);
  EXPECT_TRUE(Shows(30, 23, "+0.1 s")) << ScreenDump(t_);
  EXPECT_TRUE(Shows(50, 23, "+0.2 s")) << ScreenDump(t_);
  ASSERT_TRUE(Shows(12, 22, "T")) << "the sweep began at a crossing\n" << ScreenDump(t_);
  EXPECT_TRUE(WaitFor(t_, [](const Term& s) { return CellText(s, 11, 11) == ">"; }))
      << "the level, near 0 V, on the scale\n"
      << ScreenDump(t_);
  PumpFor(t_, Millis{1200});  // a block's level, whole sweeps
  std::string first = ChartText(t_);
  PumpFor(t_, Millis{600});
  std::string second = ChartText(t_);
  // In roll the wave moves a third of a period in that time.
  EXPECT_GE(Alike(first, second), 0.7) << first << "\n" << second << "\n" << ScreenDump(t_);
  // Ten tenths of the 2 V step up: the level at the 2 V tick; the slope.
  Keys("]]]]]]]]]]/");
  EXPECT_TRUE(WaitFor(t_, [](const Term& s) { return CellText(s, 11, 8) == ">"; }))
      << ScreenDump(t_);
  EXPECT_TRUE(Shows(67, 1, "  auto falling")) << ScreenDump(t_);
  Keys("/L");  // rising, the level back at the middle of each second
  EXPECT_TRUE(WaitFor(t_, [](const Term& s) { return CellText(s, 11, 11) == ">"; }))
      << ScreenDump(t_);
  Keys("T");
  ASSERT_TRUE(Shows(68, 1, "normal rising")) << ScreenDump(t_);
  Keys("T");
  EXPECT_TRUE(Shows(53, 23, "now")) << "roll again\n" << ScreenDump(t_);
}

TEST_F(Scope, PauseHoldsThePictureWhileTheBoardIsRead) {
  ASSERT_NO_FATAL_FAILURE(StartShowing());
  Keys("p");
  ASSERT_TRUE(Shows(73, 1, "  paused")) << ScreenDump(t_);
  std::string held = ChartText(t_);
  PumpFor(t_, Millis{400});
  EXPECT_EQ(ChartText(t_), held);
  Keys("P");
  ASSERT_TRUE(WaitFor(t_, [](const Term& s) { return TextAt(s, 73, 1, 8) == "        "; }));
  EXPECT_TRUE(WaitForChange(t_, ScreenText(t_))) << "readings go on after the pause";
}

TEST_F(Scope, KeysForTheTimeScaleTheHoldAndTheSummary) {
  ASSERT_NO_FATAL_FAILURE(StartShowing());
  Keys("+");
  EXPECT_TRUE(Shows(12, 23, "-20 s")) << ScreenDump(t_);
  Keys("--");
  EXPECT_TRUE(Shows(12, 23, "-5 s ")) << ScreenDump(t_);
  EXPECT_TRUE(WaitFor(t_, [](const Term& s) { return !ChartCells(s).empty(); }))
      << "the chart fills again";
  Keys("h");
  EXPECT_TRUE(Shows(69, 1, "  scale held")) << ScreenDump(t_);
  Keys("H");
  EXPECT_TRUE(Shows(69, 1, "            ")) << ScreenDump(t_);
  Keys("?");
  ASSERT_TRUE(Shows(6, 4, "Keys")) << ScreenDump(t_);
  EXPECT_TRUE(Shows(6, 19, "Esc, q  leave"));
  Keys("x");
  EXPECT_TRUE(WaitFor(t_, [](const Term& s) { return TextAt(s, 6, 4, 4) != "Keys"; }))
      << ScreenDump(t_);
  EXPECT_EQ(ExitStatus(t_), -1) << "a key that closes the summary does not leave";
}

// Paused, so the picture holds: the key summary and each prompt cover
// exactly their cells (the whole bottom row for a prompt) and give back
// the screen as it was.
TEST_F(Scope, SummaryAndPromptsGiveTheScreenBack) {
  ASSERT_NO_FATAL_FAILURE(StartShowing("C.UTF-8"));
  Keys("p");
  ASSERT_TRUE(Shows(73, 1, "  paused")) << ScreenDump(t_);
  ASSERT_TRUE(WaitQuiet(t_, Millis{200}));
  const std::string before = ScreenText(t_);
  auto given_back = [&] {
    return WaitFor(t_, [&](const Term& s) { return ScreenText(s) == before; });
  };
  Keys("?");
  ASSERT_TRUE(Shows(6, 4, "Keys")) << ScreenDump(t_);
  const int bottom = 3 + 20 - 1;
  EXPECT_EQ(CellText(t_, 4, 3), "\u250c");
  EXPECT_EQ(CellText(t_, 61, 3), "\u2510");
  EXPECT_EQ(CellText(t_, 4, bottom), "\u2514");
  EXPECT_EQ(CellText(t_, 61, bottom), "\u2518");
  EXPECT_EQ(TextAt(t_, 5, bottom - 2, 56), std::string(56, ' ')) << "inside, blank";
  Keys("x");
  EXPECT_TRUE(given_back()) << ScreenDump(t_);

  Keys("e");
  ASSERT_TRUE(Shows(1, 24, "Enter sub channel")) << ScreenDump(t_);
  EXPECT_EQ(TextAt(t_, 18, 24, 63), std::string(63, ' ')) << "no hint left\n" << ScreenDump(t_);
  Keys("x0\r");  // the first key is dropped; the sub-channel as it was
  EXPECT_TRUE(given_back()) << ScreenDump(t_);
  Keys("a");
  ASSERT_TRUE(Shows(1, 24, "Press + increase")) << ScreenDump(t_);
  EXPECT_EQ(TextAt(t_, 66, 24, 15), std::string(15, ' ')) << ScreenDump(t_);
  Keys("\r");
  EXPECT_TRUE(given_back()) << ScreenDump(t_);
}

// C, E and A prompt as in polled mode; a change is marked under the chart.
TEST_F(Scope, InputAndAveragingCommandsMarkTheChart) {
  ASSERT_NO_FATAL_FAILURE(StartShowing());
  Keys("c");
  ASSERT_TRUE(Shows(1, 24, "Enter channel ")) << ScreenDump(t_);
  Keys("2");
  ASSERT_TRUE(Shows(1, 1, " ADC 600 (defaults)  C) channel 2  E) sub-channel 0 "))
      << ScreenDump(t_);
  EXPECT_TRUE(Shows(1, 24, kHint)) << ScreenDump(t_);
  EXPECT_TRUE(WaitFor(t_, [](const Term& s) {
    return TextAt(s, 12, 22, 44).find('^') != std::string::npos;
  })) << ScreenDump(t_);
  Keys("E");
  ASSERT_TRUE(Shows(1, 24, "Enter sub channel")) << ScreenDump(t_);
  Keys("x5\r");
  ASSERT_TRUE(Shows(1, 1, " ADC 600 (defaults)  C) channel 2  E) sub-channel 5 "))
      << ScreenDump(t_);
  Keys("a");
  ASSERT_TRUE(Shows(1, 24, "Press + increase, - decrease averaging, Enter to continue 1"))
      << ScreenDump(t_);
  Keys("+\r");
  ASSERT_TRUE(Shows(1, 1, " ADC 600 (defaults)  C) channel 2  E) sub-channel 5  A) averaging 2"))
      << ScreenDump(t_);
  ASSERT_NO_FATAL_FAILURE(LeaveWith("q"));
  std::string ignored;
  EXPECT_FALSE(ReadFileBytes(SettingsPath(), ignored)) << "the view never writes the file";
}

// The ground and then the sine: the extremes are the new input's alone, and
// a pause is marked where the chart joins across it.
TEST_F(Scope, ANewInputsExtremesAndAPausesMark) {
  ASSERT_TRUE(WriteFileBytes(SettingsPath(), SettingsFileText(600, 1, kSimSineInput)));
  ASSERT_NO_FATAL_FAILURE(StartShowing());
  ASSERT_TRUE(
      WaitFor(t_, [](const Term& s) { return Figure(s, 22) > 4.0 && Figure(s, 23) < -4.0; }))
      << "the sine's extremes\n"
      << ScreenDump(t_);
  Keys("E");
  ASSERT_TRUE(Shows(1, 24, "Enter sub channel")) << ScreenDump(t_);
  Keys("x12\r");  // the grounded input
  ASSERT_TRUE(Shows(1, 1, " ADC 600  C) channel 3  E) sub-channel 12 ")) << ScreenDump(t_);
  ASSERT_TRUE(WaitFor(t_, [](const Term& s) { return Figure(s, 22) != -1.0; })) << ScreenDump(t_);
  // The first reading after the switch is still the sine's conversion from
  // before it, and the next keeps 5% of the step from where the sine was
  // then: two levels that may lie on either side of the ground's, so
  // neither extreme need be the ground's. The sine's +5 V and -5 V are
  // both gone all the same: what is left spans the carried level and the
  // step's 5% at most.
  double span = Figure(t_, 22) - Figure(t_, 23);
  EXPECT_LT(span, 5.5) << ScreenDump(t_);
  Keys("p");
  ASSERT_TRUE(Shows(73, 1, "  paused")) << ScreenDump(t_);
  Keys("p");
  EXPECT_TRUE(WaitFor(t_, [](const Term& s) {
    return TextAt(s, 12, 22, 44).find('~') != std::string::npos;
  })) << ScreenDump(t_);
}

// S writes the window's readings as a capture file (capture reads it back)
// and its plot, and says where on the hint's row until the next key.
TEST_F(Scope, SnapshotKeyWritesTheWindowAsACaptureAndAPlot) {
  ASSERT_NO_FATAL_FAILURE(StartShowing());
  ASSERT_NO_FATAL_FAILURE(Keys("-------"));  // 0.1 s across: a small file
  ASSERT_TRUE(Shows(12, 23, "-0.1 s")) << ScreenDump(t_);
  PumpFor(t_, Millis{300});
  Keys("s");
  ASSERT_TRUE(Shows(1, 24, " Saved q47-scope-")) << ScreenDump(t_);
  std::string row = RowText(t_, 24);
  size_t name = row.find("q47-scope-");
  std::string csv = row.substr(name, row.find(".csv") + 4 - name);
  std::string svg = csv.substr(0, csv.size() - 4) + ".svg";
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(dir_ + "/" + svg, bytes)) << svg;
  EXPECT_NE(bytes.find("</svg>"), std::string::npos);
  pid_t capture = StartProgramInDir(dir_, {Q47_SIM_PATH, "capture", "--from", csv});
  EXPECT_EQ(ExitStatusOf(capture), 0) << "capture reads the snapshot back";
  Keys("x");
  EXPECT_TRUE(Shows(1, 24, kHint)) << ScreenDump(t_);
}

// Read, never written: the file's input and averaging show, and the file is
// as it was after the view.
TEST_F(Scope, SettingsFileIsReadNeverWritten) {
  std::string file = SettingsFileText(600, 4, 0x13);
  ASSERT_TRUE(WriteFileBytes(SettingsPath(), file));
  ASSERT_NO_FATAL_FAILURE(StartShowing());
  EXPECT_TRUE(Shows(1, 1, " ADC 600  C) channel 1  E) sub-channel 3  A) averaging 4"))
      << ScreenDump(t_);
  Keys("c3");
  ASSERT_TRUE(Shows(1, 1, " ADC 600  C) channel 3 ")) << ScreenDump(t_);
  ASSERT_NO_FATAL_FAILURE(LeaveWith("\x1b"));
  std::string after;
  ASSERT_TRUE(ReadFileBytes(SettingsPath(), after));
  EXPECT_EQ(after, file);
}

// Capture's options pick the input, averaging and address over the file's;
// the keys still change them, and the file stays as it was.
TEST_F(Scope, OptionsPickTheInputOverTheSettingsFile) {
  std::string file = SettingsFileText(544, 1, 0x00);
  ASSERT_TRUE(WriteFileBytes(SettingsPath(), file));
  ASSERT_TRUE(StartProgram(t_,
                           {Q47_SIM_PATH, "scope", "-c", "3", "-e", "14", "-a", "4", "-b", "600"},
                           dir_, 24, 80, {"LC_ALL=C"}));
  ASSERT_TRUE(Shows(1, 1, " ADC 600  C) channel 3  E) sub-channel 14  A) averaging 4"))
      << ScreenDump(t_);
  Keys("c1");
  ASSERT_TRUE(Shows(1, 1, " ADC 600  C) channel 1  E) sub-channel 14 ")) << ScreenDump(t_);
  ASSERT_NO_FATAL_FAILURE(LeaveWith("q"));
  std::string after;
  ASSERT_TRUE(ReadFileBytes(SettingsPath(), after));
  EXPECT_EQ(after, file);
}

TEST_F(Scope, AnOptionItCannotApplyIsRefusedAsEverywhere) {
  ASSERT_TRUE(StartProgram(t_, {Q47_SIM_PATH, "scope", "-o", "x.csv"}, dir_));
  ASSERT_TRUE(WaitExit(t_));
  EXPECT_EQ(ExitStatus(t_), 2);
  EXPECT_TRUE(WaitForTextAnywhere(t_, "option '--output': not taken by scope")) << ScreenDump(t_);
}

TEST_F(Scope, NoBoardIsSaidBeforeTheScreenIsTaken) {
  ASSERT_TRUE(WriteFileBytes(SettingsPath(), SettingsFileText(544, 1, 0)));
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(WaitExit(t_));
  EXPECT_EQ(ExitStatus(t_), 3);
  EXPECT_TRUE(WaitForTextAnywhere(t_, "scope: Model Q47 not found at ADC 544")) << ScreenDump(t_);
  EXPECT_FALSE(t_.altScreen);
  EXPECT_TRUE(LineModeOn(t_));
}

// The options choose the input, the width and the trigger, on a larger
// window: the sine from the start, falling through +1 V.
TEST_F(Scope, OptionsChooseTheInputTheWidthAndTheTrigger) {
  ASSERT_NO_FATAL_FAILURE(Start(
      "C.UTF-8", 60, 200, {"-c", "3", "-e", "14", "--time", "0.5s", "--trigger", "1:falling"}));
  ASSERT_TRUE(Shows(1, 1, " ADC 600 (defaults)  C) channel 3  E) sub-channel 14"))
      << ScreenDump(t_);
  EXPECT_TRUE(Shows(189, 1, "auto falling")) << ScreenDump(t_);
  EXPECT_TRUE(Shows(12, 59, "0 s ")) << ScreenDump(t_);
  EXPECT_TRUE(Shows(170, 59, "+0.5 s")) << ScreenDump(t_);
  EXPECT_TRUE(Shows(12, 58, "T")) << ScreenDump(t_);
  Keys("T");
  EXPECT_TRUE(Shows(187, 1, "normal falling")) << ScreenDump(t_);
}

TEST_F(Scope, BadOptionValuesAreStatusTwo) {
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--time", "0.05s"}, {"--trigger", "6"}, {"--trigger", "0:up"}}) {
    Term t;
    ASSERT_TRUE(StartProgram(t, {Q47_SIM_PATH, "scope", options[0], options[1]}, dir_));
    ASSERT_TRUE(WaitExit(t));
    EXPECT_EQ(ExitStatus(t), 2) << options[1];
    EXPECT_TRUE(WaitForTextAnywhere(t, options[0] + " '" + options[1] + "'")) << ScreenDump(t);
    StopProgram(t);
  }
}

TEST_F(Scope, ArgumentItDoesNotTakeIsStatusTwo) {
  ASSERT_TRUE(StartProgram(t_, {Q47_SIM_PATH, "scope", "--fast"}, dir_));
  ASSERT_TRUE(WaitExit(t_));
  EXPECT_EQ(ExitStatus(t_), 2);
  EXPECT_TRUE(WaitForTextAnywhere(t_, "unknown option '--fast'")) << ScreenDump(t_);
}

TEST_F(Scope, CtrlCGivesTheTerminalBack) {
  ASSERT_NO_FATAL_FAILURE(StartShowing());
  Keys("\x03");
  ASSERT_TRUE(WaitExit(t_));
  EXPECT_EQ(EndingSignal(t_), SIGINT);
  EXPECT_FALSE(t_.altScreen);
  EXPECT_TRUE(LineModeOn(t_));
}

TEST_F(Scope, EscapeLeaves) {
  ASSERT_NO_FATAL_FAILURE(StartShowing("C.UTF-8"));
  ASSERT_NO_FATAL_FAILURE(LeaveWith("\x1b"));
}

// Below 80x24 the notice; a larger window then gives a larger chart, the
// panel at its right edge.
TEST_F(Scope, SmallWindowNoticeLargerWindowLargerChart) {
  ASSERT_NO_FATAL_FAILURE(Start("C", 20, 70));
  ASSERT_TRUE(WaitForTextAnywhere(t_, "needs a window of at least 80x24")) << ScreenDump(t_);
  ASSERT_TRUE(Resize(t_, 40, 120));
  ASSERT_TRUE(Shows(97, 2, "Code  Volts  last second")) << ScreenDump(t_);
  EXPECT_TRUE(Shows(1, 40, kHint)) << ScreenDump(t_);
  EXPECT_TRUE(Shows(93, 39, "now")) << ScreenDump(t_);
  ASSERT_NO_FATAL_FAILURE(LeaveWith("q"));
}

}  // namespace
