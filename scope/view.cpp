/*
 * Composes the live view as a grid of character cells: title, scale, chart, digital strip, time
 * axis, histogram bars, figures and, when asked for, the key summary. ComposePicture clears the
 * picture and then calls the drawing helpers in order, later ones writing over earlier ones. The
 * helpers place text and marks through a bounds-checked cell writer, while the chart, strip and
 * axis are drawn straight into areas of the grid. The size functions share the layout constants
 * with the drawing code, so the chart, the panel and the rows beneath them change together.
 */
#include "scope/view.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kAxisWidth = 11;  // the labels in columns 1-10, the axis line in 11
constexpr int kLabelWidth = 10;
constexpr int kPanelWidth = 24;  // and one blank column before it
constexpr int kChartTop = 2;     // row
// The digital strip, the time axis, its labels and the console's row.
constexpr int kRowsUnderChart = 4;
// Must match the rows PutFigures fills, 0 to 10; HistogramRows also leaves this much room below
// the bars.
constexpr int kFigureRows = 11;
constexpr int kFigureLabelWidth = 10;  // "%-10s", then the figure
constexpr int kBarLabelWidth = 14;     // "%5d %+7.4f ": the code and its volts

struct Canvas {
  Picture& picture;
  bool utf8;
};

// Columns and rows count from 1, as on a terminal, and the arrays from 0. Cells outside the
// picture are dropped, which lets callers write text past an edge without checking.
void PutCell(Canvas& canvas, int column, int row, char32_t cell) {
  Picture& p = canvas.picture;
  if (column < 1 || column > p.columns || row < 1 || row > p.rows) return;
  p.cells[row - 1][column - 1] = cell;
}

// The trigger's marks stand apart from the trace.
constexpr uint8_t kTriggerColour = kColourMagenta;

void PutColouredCell(Canvas& canvas, int column, int row, char32_t cell, uint8_t colour) {
  PutCell(canvas, column, row, cell);
  Picture& p = canvas.picture;
  // Checked again because PutCell does not report whether it dropped the cell, and the colour
  // array needs the same bounds.
  if (column < 1 || column > p.columns || row < 1 || row > p.rows) return;
  p.colour[row - 1][column - 1] = colour;
}

// ASCII text from (column, row) on, cut at the window's edge.
void PutText(Canvas& canvas, int column, int row, const char* text) {
  // One byte fills one cell, so only ASCII comes out right. The cast keeps a byte above 127 from
  // turning negative where char is signed.
  for (; *text; ++text, ++column) PutCell(canvas, column, row, static_cast<unsigned char>(*text));
}

void PutRightAligned(Canvas& canvas, int lastColumn, int row, const char* text) {
  // A text longer than `lastColumn` starts left of column 1 and loses its beginning, not its end.
  PutText(canvas, lastColumn - static_cast<int>(std::strlen(text)) + 1, row, text);
}

CellArea AreaAt(Canvas& canvas, int column, int row, int columns, int rows) {
  Picture& p = canvas.picture;
  // Nothing is clipped here: the corner and the size must lie within the picture. The stride is
  // the arrays' full width, not the window's, because each row is stored at its maximum length.
  return CellArea{&p.cells[row - 1][column - 1], kMaxPictureColumns, columns, rows,
                  &p.colour[row - 1][column - 1]};
}

const char* TriggerTitle(const ScopeView& view) {
  bool rising = view.slope == TriggerSlope::kRising;
  switch (view.trigger) {
    case TriggerMode::kAuto:
      return rising ? "  auto rising" : "  auto falling";
    case TriggerMode::kNormal:
      return rising ? "  normal rising" : "  normal falling";
    case TriggerMode::kRoll:
      break;
  }
  return "";
}

void PutTitle(Canvas& canvas, const ScopeView& view) {
  char text[160];
  std::snprintf(text, sizeof text, " ADC %u%s  C) channel %u  E) sub-channel %u  A) averaging %u",
                view.adc, view.settingsRead ? "" : " (defaults)", view.channel, view.subChannel,
                view.averaging);
  PutText(canvas, 1, 1, text);
  std::snprintf(text, sizeof text, "%s%s%s", TriggerTitle(view), view.held ? "  scale held" : "",
                view.paused ? "  paused" : "");
  // Written after the settings, so in a narrow window the trigger and the held or paused marks
  // cover the end of the settings where the two meet.
  PutRightAligned(canvas, canvas.picture.columns, 1, text);
}

// The tick labels down the left and the axis line beside the chart.
void PutScale(Canvas& canvas, const ScopeView& view, int chartRows) {
  for (int row = 0; row < chartRows; ++row)
    PutCell(canvas, kAxisWidth, kChartTop + row, canvas.utf8 ? U'\u2502' : U'|');
  const VerticalScale& scale = view.scale;
  // Without a positive step there are no ticks to place; the plain axis line stands alone, without
  // the trigger's mark.
  if (scale.step <= 0.0) return;
  // In UTF-8 a cell stacks four dots, so dot 9 from the top lies in row 2; in ASCII a dot is a
  // whole row.
  int dotsPerRow = canvas.utf8 ? 4 : 1;
  int lastRow = -1;
  for (int k = scale.steps; k >= -scale.steps; --k) {
    double volts = scale.centre + k * scale.step;
    int row = DotOfVolts(scale, volts, chartRows, dotsPerRow) / dotsPerRow;
    // Close ticks can land on one row. Going from the top down, the higher tick keeps the row and
    // the next is skipped, so labels do not overwrite each other.
    if (row == lastRow) continue;
    lastRow = row;
    char label[32];
    FormatTick(scale, volts, label, sizeof label);
    // Cuts the label to the columns left of the axis; without this a longer one would lose its
    // leading characters when right-aligned.
    label[kLabelWidth] = '\0';
    PutRightAligned(canvas, kLabelWidth, kChartTop + row, label);
    PutCell(canvas, kAxisWidth, kChartTop + row, canvas.utf8 ? U'\u2524' : U'+');
  }
  if (view.trigger == TriggerMode::kRoll) return;
  int row = DotOfVolts(scale, view.triggerLevel, chartRows, dotsPerRow) / dotsPerRow;
  // Comes after the ticks, so on a shared row the trigger's mark replaces the tick's.
  PutColouredCell(canvas, kAxisWidth, kChartTop + row, canvas.utf8 ? U'\u25b6' : U'>',
                  kTriggerColour);
}

// Time as the labels show it: "-10 s", "-0.05 s" before now; "+0.1 s"
// after the trigger.
void SecondsLabel(double seconds, char* out, std::size_t size) {
  std::snprintf(out, size, "%+g s", seconds);
}

// The digital strip, the time axis and its labels under the chart.
void PutUnderChart(Canvas& canvas, const ScopeView& view, int columns, int chartRows) {
  int row = kChartTop + chartRows;
  int first = kAxisWidth + 1;
  PutText(canvas, 1, row, "digital");
  DrawDigitalStrip(view.bins, view.binCount, view.charset, AreaAt(canvas, first, row, columns, 1));
  DrawTimeAxis(view.bins, view.binCount, view.charset, AreaAt(canvas, first, row + 1, columns, 1));
  bool roll = view.trigger == TriggerMode::kRoll;
  // Overwrites the axis's first cell, so it has to follow DrawTimeAxis. A sweep that ran free gets
  // no mark, since no crossing started it.
  if (!roll && view.sweepFromCrossing)
    PutColouredCell(canvas, first, row + 1, U'T', kTriggerColour);
  char label[32];
  PutText(canvas, 1, row + 2, "time");
  // Roll: seconds before now; a sweep: seconds after its start.
  double across = view.secondsAcross;
  SecondsLabel(-across, label, sizeof label);
  // A literal, because SecondsLabel's forced sign would show the start as "+0 s".
  PutText(canvas, first, row + 2, roll ? label : "0 s");
  SecondsLabel(roll ? -across / 2.0 : across / 2.0, label, sizeof label);
  // Centres the label on the middle column: with 44 columns from column 12 the middle is 33, and
  // the four characters of "-5 s" start at 31.
  PutText(canvas, first + (columns - 1) / 2 - static_cast<int>(std::strlen(label)) / 2, row + 2,
          label);
  SecondsLabel(across, label, sizeof label);
  PutRightAligned(canvas, first + columns - 1, row + 2, roll ? "now" : label);
}

void PutBars(Canvas& canvas, const ScopeView& view, int left, int rows) {
  PutText(canvas, left, kChartTop, "Code  Volts  last second");
  uint64_t largest = 0;
  // Bars that do not fit are left out before the largest is sought, so the longest bar shown sets
  // the scale. With `rows` at zero or below, only the heading appears.
  int count = view.barCount < rows ? view.barCount : rows;
  for (int i = 0; i < count; ++i)
    if (view.bars[i].count > largest) largest = view.bars[i].count;
  // 24 columns less 14 for the label leave 10 for the bar.
  int width = kPanelWidth - kBarLabelWidth;
  for (int i = 0; i < count; ++i) {
    int row = kChartTop + 1 + i;
    char label[32];
    std::snprintf(label, sizeof label, "%5d %+7.4f ", view.bars[i].firstCode,
                  VoltsOfCode(view.bars[i].firstCode));
    PutText(canvas, left, row, label);
    char32_t cells[kPanelWidth];
    DrawBar(view.bars[i].count, largest, width, view.charset, cells);
    for (int c = 0; c < width; ++c) PutCell(canvas, left + kBarLabelWidth + c, row, cells[c]);
  }
}

// The word a frequency row shows for a block whose sine is not fitted.
const char* PeriodicWord(SineVerdict verdict) {
  switch (verdict) {
    case SineVerdict::kClips:
      return "clipped";
    case SineVerdict::kTooFewPeriods:
      return "slow";
    case SineVerdict::kNearHalfRate:
      return "fast";
    case SineVerdict::kNoSine:
    case SineVerdict::kJudged:
      break;
  }
  return "-";
}

// The fitted frequency and amplitude, each to the digits its uncertainty
// supports; a word and "-" where the block's sine is not fitted.
void PeriodicLines(const PeriodicFigures& p, char (*lines)[48]) {
  // 24 columns less the 10 of the label leave 14 for the value and its unit.
  constexpr int kValueWidth = kPanelWidth - kFigureLabelWidth;
  char value[2][kValueWidth + 1];
  if (p.verdict != SineVerdict::kJudged) {
    std::snprintf(value[0], sizeof value[0], "%*s", kValueWidth, PeriodicWord(p.verdict));
    std::snprintf(value[1], sizeof value[1], "%*s", kValueWidth, "-");
  } else {
    FormatWithSigma(p.frequency, p.frequencySigma, "Hz", kValueWidth, value[0], sizeof value[0]);
    // An amplitude of 0.25 V is shown as 250 mV. The uncertainty is scaled by the same factor, so
    // both stay in one unit.
    bool inVolts = p.amplitude >= 1.0;
    double scale = inVolts ? 1.0 : 1000.0;
    FormatWithSigma(p.amplitude * scale, p.amplitudeSigma * scale, inVolts ? "V" : "mV",
                    kValueWidth, value[1], sizeof value[1]);
  }
  // The parameter points to arrays of 48, so sizeof gives the row's size here and not a pointer's.
  std::snprintf(lines[0], sizeof lines[0], "%-10s%*s", "Frequency", kValueWidth, value[0]);
  std::snprintf(lines[1], sizeof lines[1], "%-10s%*s", "Amplitude", kValueWidth, value[1]);
}

// The block's figures, then the extremes; labels alone before there are any.
void PutFigures(Canvas& canvas, const ScopeView& view, int left, int top) {
  // Starts uninitialised, so each row must be set on every path, with its label alone if need be,
  // before the loop at the end prints them all.
  char lines[kFigureRows][48];
  const CaptureSummary& b = view.block;
  // A block with no readings still shows its rate and its time-outs, which depend on haveBlock
  // alone; its statistics stay blank.
  bool block = view.haveBlock && b.readings > 0;
  // A maximum below the minimum means that there are no extremes to show yet.
  bool extremes = view.maxVolts >= view.minVolts;
  // The format has to take exactly one double. When `shown` is false, format and value are ignored
  // and the label stands alone.
  auto line = [&](int i, bool shown, const char* label, const char* format, double value) {
    int length = std::snprintf(lines[i], sizeof lines[i], "%-10s", label);
    if (shown) std::snprintf(lines[i] + length, sizeof lines[i] - length, format, value);
  };
  // A spread in V from a volt up, in mV below.
  auto spread = [&](int i, const char* label, double volts) {
    bool inVolts = volts >= 1.0;
    // Both formats come to 12 characters, so the units line up: 0.0023 V becomes 2.300 mV.
    line(i, block, label, inVolts ? "%10.4f V" : "%9.3f mV", inVolts ? volts : volts * 1000.0);
  };
  if (block) {
    PeriodicLines(view.periodic, lines);
  } else {
    line(0, false, "Frequency", "", 0);
    line(1, false, "Amplitude", "", 0);
  }
  line(2, block, "Mean", "%+10.5f V", b.mean);
  spread(3, "Std dev", b.stdDev);
  spread(4, "Peak-peak", b.peakToPeak);
  line(5, block, "Eff. res.", "%6.1f bits", b.effRes);
  line(6, block, "Noise-free", "%6.1f bits", b.noiseFree);
  line(7, view.haveBlock, "Readings/s", "%10.0f", view.readingsPerSecond);
  line(8, view.haveBlock, "Time-outs", "%10.0f", static_cast<double>(b.timeouts));
  line(9, extremes, "Maximum", "%+10.4f V", view.maxVolts);
  line(10, extremes, "Minimum", "%+10.4f V", view.minVolts);
  for (int i = 0; i < kFigureRows; ++i) PutText(canvas, left, top + i, lines[i]);
}

const char* const kHelp[] = {
    "Keys",
    "",
    "Space   reset the maximum and the minimum",
    "A       averaging: + doubles, - halves, Enter keeps",
    "C       A/D input channel: a key 0 to 3",
    "E       external sub-channel: a key, then 0-15, Enter",
    "P       pause or resume the picture (readings go on)",
    "+ / -   more or fewer seconds across the chart",
    "H       hold the vertical scale, or let it follow",
    "T       trigger: roll, auto, normal",
    "[ ]     trigger level down or up a tenth of a tick",
    "L       level at the middle of each second again",
    "/       trigger on the rising or the falling slope",
    "S       snapshot: the window's readings as a CSV and SVG",
    "?       this summary",
    "Esc, q  leave",
    "",
    "Any key closes this summary.",
};
// Counted from the array, so the box grows with the text: 18 lines make it span rows 3 to 22.
constexpr int kHelpLines = sizeof kHelp / sizeof kHelp[0];
constexpr int kHelpWidth = 56;

char32_t Corner(const Canvas& canvas, bool top, bool left) {
  if (!canvas.utf8) return U'+';
  if (top) return left ? U'\u250c' : U'\u2510';
  return left ? U'\u2514' : U'\u2518';
}

void PutHelp(Canvas& canvas) {
  int left = 4, top = 3;
  int right = left + kHelpWidth + 1, bottom = top + kHelpLines + 1;
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      bool edgeRow = row == top || row == bottom, edgeColumn = column == left || column == right;
      // Inner cells are written as spaces to blot out the chart beneath before the text goes in.
      char32_t cell = U' ';
      if (edgeRow && edgeColumn) {
        cell = Corner(canvas, row == top, column == left);
      } else if (edgeRow) {
        cell = canvas.utf8 ? U'\u2500' : U'-';
      } else if (edgeColumn) {
        cell = canvas.utf8 ? U'\u2502' : U'|';
      }
      PutCell(canvas, column, row, cell);
    }
  }
  for (int i = 0; i < kHelpLines; ++i) PutText(canvas, left + 2, top + 1 + i, kHelp[i]);
}

// Row 24 of the console's screen (the hint or a prompt) on the last row.
void PutConsoleRow(Canvas& canvas, const Screen& console) {
  Picture& p = canvas.picture;
  for (int column = 0; column < kScreenColumns; ++column)
    PutCell(canvas, column + 1, p.rows,
            static_cast<unsigned char>(console.cells[kScreenRows - 1][column]));
  // A cursor elsewhere on the console's screen has no place in this picture, so only one on the
  // copied row is carried over.
  if (console.cursorVisible && console.row == kScreenRows) {
    p.cursorVisible = true;
    // The console's column can stand past its last one; it is drawn on the last.
    p.cursorColumn = console.column > kScreenColumns ? kScreenColumns : console.column;
    p.cursorRow = p.rows;
  }
}

}  // namespace

int ChartColumns(int windowColumns) {
  if (windowColumns > kMaxPictureColumns) windowColumns = kMaxPictureColumns;
  // A window of 80 columns gives 80 - 11 - 1 - 24 = 44. At 36 columns nothing is left for the
  // chart.
  return windowColumns - kAxisWidth - 1 - kPanelWidth;
}

int ChartRows(int windowRows) {
  if (windowRows > kMaxPictureRows) windowRows = kMaxPictureRows;
  // A window of 24 rows gives 19, rows 2 to 20, with the four rows under the chart at 21 to 24.
  return windowRows - kChartTop - kRowsUnderChart + 1;
}

int HistogramRows(int windowRows) {
  if (windowRows > kMaxPictureRows) windowRows = kMaxPictureRows;
  // A window of 24 rows gives 9: the heading on row 2, bars on 3 to 11, a blank on 12 and the
  // figures on 13 to 23.
  return windowRows - kChartTop - 1 - kFigureRows - 1;  // the heading, the figures, a blank
}

bool ShownRange(const ChartBin* bins, int count, int columns, double& low, double& high) {
  // Both start outside the 16-bit codes, so the first filled bin replaces them, and a high still
  // at -1 means that no bin held a reading. `low` and `high` are then left as they were.
  int lowCode = 65536, highCode = -1;
  // Only the newest `columns` bins count: of 100 bins with 44 columns, those from 56 on.
  for (int i = count > columns ? count - columns : 0; i < count; ++i) {
    if (bins[i].count == 0) continue;
    if (bins[i].minCode < lowCode) lowCode = bins[i].minCode;
    if (bins[i].maxCode > highCode) highCode = bins[i].maxCode;
  }
  if (highCode < 0) return false;
  low = VoltsOfCode(lowCode);
  high = VoltsOfCode(highCode);
  return true;
}

void ComposePicture(const ScopeView& view, const Screen& console, int columns, int rows,
                    Picture& picture) {
  ClearPicture(picture, columns, rows);
  Canvas canvas{picture, view.charset == Charset::kUtf8};
  // Sizes are taken from the picture after it is cleared, not from the arguments, so the layout
  // agrees with the bounds PutCell checks.
  int chartColumns = ChartColumns(picture.columns);
  int chartRows = ChartRows(picture.rows);
  PutTitle(canvas, view);
  PutScale(canvas, view, chartRows);
  DrawChart(view.bins, view.binCount, view.scale, view.charset,
            AreaAt(canvas, kAxisWidth + 1, kChartTop, chartColumns, chartRows));
  PutUnderChart(canvas, view, chartColumns, chartRows);
  int panel = picture.columns - kPanelWidth + 1;
  PutBars(canvas, view, panel, HistogramRows(picture.rows));
  PutFigures(canvas, view, panel, picture.rows - kFigureRows);
  if (view.help) PutHelp(canvas);
  // Last, so that a prompt stays readable whatever was drawn on that row before, the key summary
  // included.
  PutConsoleRow(canvas, console);
}
