/*
 * Draws captured inputs as one SVG picture, a row for each input with a histogram of codes on the
 * left and levels over time on the right. Each panel settles an Axes first, and X and Y then turn
 * values into picture coordinates for the Svg calls; a range changed after drawing has begun would
 * set later marks apart from earlier ones. Later elements cover earlier ones, so the order of
 * calls is also the stacking order. Write errors are not looked at here and stay in the OutFile
 * for the caller.
 */
#include "capture/plot.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "board/board.h"
#include "capture/svg.h"

namespace {

constexpr double kWidth = 1200;
constexpr double kTitleHeight = 60;
constexpr double kFooterHeight = 50;
constexpr double kHistLeft = 90, kHistRight = 560;
constexpr double kTimeLeft = 670, kTimeRight = 1170;
constexpr double kStripHeight = 10;
// The histogram is 470 units wide, so 400 bars get 1.175 each, of which Histogram takes 1 for the
// gap. A limit of 470 or more could leave bars with no width.
constexpr int kMaxBars = 400;

// The picture's place of one input's panels.
struct Row {
  double top, bottom;  // of the plotting area
};

// A panel's mapping from values to picture coordinates.
struct Axes {
  double x0, x1;  // values at left and right
  double y0, y1;  // values at bottom and top
  double left, right, top, bottom;
};

double X(const Axes& a, double x) {
  // A range of no width maps to the left edge instead of dividing by zero.
  return a.x1 == a.x0 ? a.left : a.left + (x - a.x0) * (a.right - a.left) / (a.x1 - a.x0);
}

double Y(const Axes& a, double y) {
  // Picture coordinates grow downwards, so values are taken off the bottom. With the panel from
  // 110 to 670 and an axis of 0 to 200, the value 50 lands at 670 - 50 * 560 / 200 = 530.
  return a.y1 == a.y0 ? a.bottom : a.bottom - (y - a.y0) * (a.bottom - a.top) / (a.y1 - a.y0);
}

// A round step for about `ticks` ticks over `span`: 1, 2 or 5 times a power of ten.
double NiceStep(double span, int ticks) {
  // Written as a negation so that a NaN span is caught too.
  if (!(span > 0.0)) return 1.0;
  // For a span of 230 and 4 ticks, raw is 57.5 and power 10; 10, 20 and 50 are too small, so the
  // step is 100. Rounding up keeps the ticks from crowding.
  double raw = span / ticks;
  double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0})
    if (raw <= m * power) return m * power;
  return 10.0 * power;
}

// Decimals that show a step of `step` exactly.
int DecimalsOf(double step) {
  int d = 0;
  // For 0.05 the scaled step is 0.05, 0.5 and then 5, the first whole number, so 2 decimals. The
  // tolerance absorbs rounding in the powers, and 9 is the most returned.
  while (d < 9 && std::fabs(step * std::pow(10.0, d) - std::round(step * std::pow(10.0, d))) > 1e-6)
    ++d;
  return d;
}

void Text(OutFile& out, double x, double y, const char* anchor, SvgRole role,
          const TextLine& text) {
  // SvgText takes a terminated string, while a TextLine is read by its length; the extra byte
  // leaves room for the end of a full line.
  char shown[sizeof text.text + 1];
  std::memcpy(shown, text.text, static_cast<size_t>(text.length));
  shown[text.length] = '\0';
  SvgText(out, role, x, y, anchor, shown);
}

void NumberText(OutFile& out, double x, double y, const char* anchor, double value, int decimals,
                const char* unit) {
  TextLine line;
  AddFixed(line, value, decimals);
  Add(line, unit);
  Text(out, x, y, anchor, SvgRole::kTick, line);
}

void Frame(OutFile& out, const Axes& a) {
  SvgRect(out, SvgRole::kFrame, a.left, a.top, a.right - a.left, a.bottom - a.top);
}

// Readings in bar `b` of `perBar` codes each, from the lowest code seen.
uint64_t BarCount(const CaptureStats& stats, int b, int perBar) {
  uint64_t sum = 0;
  // With 3 codes a bar from code 100, bar 2 covers 106 to 108; the last bar stops at maxCode when
  // the codes do not fill it.
  int first = stats.minCode + b * perBar;
  for (int c = first; c < first + perBar && c <= stats.maxCode; ++c) sum += stats.histogram[c];
  return sum;
}

// The count axis value of a count: itself, or log10 on the log axis (0 for
// one reading, -0.3 for none, just below the panel).
double CountValue(double count, bool log) {
  if (!log) return count;
  // The normal curve passes fractional counts; those under 1 also get -0.3, which NormalMarks
  // clips to the bottom edge.
  return count >= 1 ? std::log10(count) : -0.3;
}

void CountAxis(OutFile& out, const Axes& a, double largest, bool log) {
  if (log) {
    for (double p = 1; p <= largest * 1.0001; p *= 10) {
      double y = Y(a, std::log10(p));
      SvgLine(out, SvgRole::kGrid, a.left, y, a.right, y);
      NumberText(out, a.left - 6, y + 4, "end", p, 0, "");
    }
  } else {
    double step = NiceStep(largest, 4);
    // The small excess keeps the top tick when repeated adding has carried `c` just past
    // `largest`.
    for (double c = 0; c <= largest * 1.0001; c += step) {
      double y = Y(a, c);
      SvgLine(out, SvgRole::kGrid, a.left, y, a.right, y);
      NumberText(out, a.left - 6, y + 4, "end", c, 0, "");
    }
  }
  SvgUpText(out, SvgRole::kAxis, a.left - 58, (a.top + a.bottom) / 2,
            log ? "readings (log)" : "readings");
}

// The code axis: round codes under the bars.
void CodeAxis(OutFile& out, const Axes& a, const CaptureStats& stats, int perBar) {
  // `high` is one past the last code, so the loop below leaves it out.
  double low = stats.minCode, high = stats.maxCode + 1;
  double step = NiceStep(high - low, 5);
  // Codes are whole numbers, and labels without decimals would repeat at a finer step.
  if (step < 1) step = 1;
  for (double c = std::ceil(low / step) * step; c < high; c += step) {
    // The half code puts the tick in the middle of its code: with one code a bar from 100, code
    // 105 is at 5.5, the centre of the bar from 5 to 6.
    double x = X(a, (c - low) / perBar + 0.5 / perBar);
    SvgLine(out, SvgRole::kTickMark, x, a.bottom, x, a.bottom + 4);
    NumberText(out, x, a.bottom + 16, "middle", c, 0, "");
  }
  SvgText(out, SvgRole::kAxis, (a.left + a.right) / 2, a.bottom + 32, "middle", "code");
}

// The mean, ±1σ and ±3σ marks and the normal curve of the measured σ.
void NormalMarks(OutFile& out, const Axes& a, const CaptureSummary& s, int perBar, bool log) {
  // The same mapping as CodeAxis, but for fractional codes and from the summary's minCode; the
  // summary and the stats must describe the same readings, or the marks shift against the bars.
  auto xOf = [&](double code) { return X(a, (code - s.minCode + 0.5) / perBar); };
  SvgLine(out, SvgRole::kMeanMark, xOf(s.meanCode), a.top, xOf(s.meanCode), a.bottom);
  for (int k : {-3, -1, 1, 3}) {
    double x = xOf(s.meanCode + k * s.stdDevCodes);
    // Three σ often reach beyond the codes seen, and such a mark would fall outside the frame.
    if (x < a.left || x > a.right) continue;
    SvgLine(out, k == 1 || k == -1 ? SvgRole::kSigma1 : SvgRole::kSigma3, x, a.top, x, a.bottom);
  }
  // With no spread, the curve below would divide by zero.
  if (s.stdDevCodes <= 0) return;
  SvgPathBegin(out, SvgRole::kNormal);
  char command = 'M';
  for (int i = 0; i <= 200; ++i) {
    // The 201 points run from half a code below minCode to half a code above maxCode, so the curve
    // starts at the panel's left edge.
    double code = s.minCode - 0.5 + (s.maxCode - s.minCode + 1.0) * i / 200.0;
    double z = (code - s.meanCode) / s.stdDevCodes;
    // The normal density times the readings and the codes in a bar gives the count expected in one
    // bar, on the same scale as the bars. For 1000 readings, σ of 2 codes and one code a bar, the
    // peak is 1000 / (2 * 2.507), about 199.
    double count = static_cast<double>(s.readings) * perBar * std::exp(-0.5 * z * z) /
                   (s.stdDevCodes * std::sqrt(2 * M_PI));
    double y = Y(a, CountValue(count, log));
    if (y > a.bottom) y = a.bottom;
    SvgPathPoint(out, command, X(a, (code - s.minCode + 0.5) / perBar), y);
    command = 'L';
  }
  SvgPathEnd(out, false);
}

void Histogram(OutFile& out, const PlotPanel& p, const Row& row, bool log) {
  // These ranges only serve the frame, which is drawn even without readings; the real ones are set
  // once the codes are known.
  Axes a{0, 1, 0, 1, kHistLeft, kHistRight, row.top, row.bottom};
  Frame(out, a);
  SvgText(out, SvgRole::kTitle, kHistLeft, row.top - 8, "start", "histogram of the codes");
  const CaptureStats& stats = *p.stats;
  if (stats.readings == 0) return;
  int span = stats.maxCode - stats.minCode + 1;
  // Both divisions round up. A span of 1000 codes gives 1399 / 400 = 3 codes a bar and 1002 / 3 =
  // 334 bars, so no code is left out and kMaxBars is not passed.
  int perBar = (span + kMaxBars - 1) / kMaxBars;
  int bars = (span + perBar - 1) / perBar;
  uint64_t largest = 0;
  for (int b = 0; b < bars; ++b)
    if (BarCount(stats, b, perBar) > largest) largest = BarCount(stats, b, perBar);
  // A tenth of headroom above the tallest bar. On the log axis the added 0.1 matters when the
  // largest count is 1, whose logarithm of 0 would leave the axis without height.
  double top = log ? std::log10(static_cast<double>(largest)) * 1.1 + 0.1
                   : static_cast<double>(largest) * 1.1;
  a = Axes{0, static_cast<double>(bars), 0, top, kHistLeft, kHistRight, row.top, row.bottom};
  CountAxis(out, a, static_cast<double>(largest), log);  // its grid under the bars
  for (int b = 0; b < bars; ++b) {
    uint64_t sum = BarCount(stats, b, perBar);
    if (sum == 0) continue;
    double y = Y(a, CountValue(static_cast<double>(sum), log));
    SvgRect(out, SvgRole::kBar, X(a, b) + 0.5, y, X(a, b + 1) - X(a, b) - 1.0, a.bottom - y);
  }
  CodeAxis(out, a, stats, perBar);
  NormalMarks(out, a, p.summary, perBar, log);
}

// The time panel's level axis: offsets in codes, or in mV, from a round centre.
struct LevelAxis {
  double centreVolts;
  bool inCodes;
  double unitVolts;  // of one offset unit
};

LevelAxis LevelAxisOf(const CaptureSummary& s) {
  int span = s.maxCode - s.minCode;
  LevelAxis axis;
  // Up to 40 codes apart, offsets are counted in codes; beyond that they are in mV.
  axis.inCodes = span <= 40;
  axis.unitVolts = axis.inCodes ? kVoltsPerCode : 0.001;
  if (axis.inCodes) {
    // Centred on a whole code, so that whole offsets fall on codes.
    axis.centreVolts = VoltsOfCode(std::round(s.meanCode));
  } else {
    double step = NiceStep(span * kVoltsPerCode, 2);
    // Rounds the mean to a multiple of the step: a step of 0.2 V and a mean of 1.27 V give a
    // centre of 1.2 V.
    axis.centreVolts = std::round(s.mean / step) * step;
  }
  return axis;
}

void LevelTicks(OutFile& out, const Axes& a, const LevelAxis& level) {
  double step = NiceStep((a.y1 - a.y0) / level.unitVolts, 4);
  if (level.inCodes && step < 1) step = 1;
  double low = (a.y0 - level.centreVolts) / level.unitVolts;
  double high = (a.y1 - level.centreVolts) / level.unitVolts;
  // Starts at the first multiple of the step inside the panel: from -7.3 with a step of 5 the
  // ticks begin at -5. The offset 0 is thus a tick whenever the centre is in range.
  for (double v = std::ceil(low / step) * step; v <= high; v += step) {
    double y = Y(a, level.centreVolts + v * level.unitVolts);
    SvgLine(out, SvgRole::kGrid, a.left, y, a.right, y);
    NumberText(out, a.left - 6, y + 4, "end", v, level.inCodes ? 0 : DecimalsOf(step), "");
  }
  TextLine name;
  Add(name, level.inCodes ? "codes from " : "mV from ");
  AddFixed(name, level.centreVolts, level.inCodes ? 6 : 3);
  Add(name, " V");
  Text(out, a.left - 50, a.top - 8, "start", SvgRole::kAxis, name);
}

void TimeTicks(OutFile& out, const Axes& a) {
  double step = NiceStep(a.x1 - a.x0, 5);
  int decimals = DecimalsOf(step);
  for (double t = 0; t <= a.x1 * 1.0001; t += step) {
    double x = X(a, t);
    // The tick marks start below the digital strip, which lies directly under the panel.
    SvgLine(out, SvgRole::kTickMark, x, a.bottom + kStripHeight + 2, x,
            a.bottom + kStripHeight + 6);
    NumberText(out, x, a.bottom + kStripHeight + 18, "middle", t, decimals, "");
  }
  SvgText(out, SvgRole::kAxis, (a.left + a.right) / 2, a.bottom + kStripHeight + 34, "middle",
          "seconds");
}

double BinX(const Axes& a, const TimeBin& bin, bool single) {
  // A lone stretch starts at the left edge, and Band adds points at the right edge, so that it
  // spans the panel and not a single point.
  return single ? X(a, a.x0) : X(a, (bin.start + bin.end) / 2);
}

// The lowest to highest of each stretch as one filled path, and the means.
void Band(OutFile& out, const Axes& a, const Timeline& t) {
  bool single = t.used == 1;
  SvgPathBegin(out, SvgRole::kBand);
  char command = 'M';
  for (int i = 0; i < t.used; ++i) {
    if (t.bins[i].count == 0) continue;
    // The outline runs along the highest codes to the right and returns along the lowest. The half
    // code each way gives a stretch of one repeated code a visible height of one code.
    SvgPathPoint(out, command, BinX(a, t.bins[i], single),
                 Y(a, VoltsOfCode(t.bins[i].maxCode + 0.5)));
    command = 'L';
  }
  if (single) SvgPathPoint(out, 'L', a.right, Y(a, VoltsOfCode(t.bins[0].maxCode + 0.5)));
  if (single) SvgPathPoint(out, 'L', a.right, Y(a, VoltsOfCode(t.bins[0].minCode - 0.5)));
  for (int i = t.used - 1; i >= 0; --i) {
    // Stretches without readings add no point, so the outline joins their neighbours directly.
    if (t.bins[i].count == 0) continue;
    SvgPathPoint(out, 'L', BinX(a, t.bins[i], single), Y(a, VoltsOfCode(t.bins[i].minCode - 0.5)));
  }
  SvgPathEnd(out, true);
  SvgPathBegin(out, SvgRole::kMean);
  command = 'M';
  for (int i = 0; i < t.used; ++i) {
    const TimeBin& bin = t.bins[i];
    if (bin.count == 0) continue;
    double mean = static_cast<double>(bin.codeSum) / static_cast<double>(bin.count);
    SvgPathPoint(out, command, BinX(a, bin, single), Y(a, VoltsOfCode(mean)));
    command = 'L';
  }
  if (single)
    SvgPathPoint(out, 'L', a.right,
                 Y(a, VoltsOfCode(static_cast<double>(t.bins[0].codeSum) /
                                  static_cast<double>(t.bins[0].count))));
  SvgPathEnd(out, false);
}

// The digital input as a strip under the panel, darker where it was on
// more, and the time-outs as red marks at the bottom.
void Strip(OutFile& out, const Axes& a, const Timeline& t) {
  SvgRect(out, SvgRole::kStrip, a.left, a.bottom + 1, a.right - a.left, kStripHeight);
  for (int i = 0; i < t.used; ++i) {
    const TimeBin& bin = t.bins[i];
    double x0 = t.used == 1 ? a.left : X(a, bin.start);
    // Each stretch is drawn up to the start of the next one, which leaves no gaps in the strip.
    double x1 = t.used == 1 ? a.right : (i + 1 < t.used ? X(a, t.bins[i + 1].start) : a.right);
    if (bin.count > 0 && bin.digitalOn > 0)
      SvgRect(out, SvgRole::kDigital, x0, a.bottom + 1, x1 - x0, kStripHeight,
              static_cast<double>(bin.digitalOn) / static_cast<double>(bin.count));
    // Tested apart from `count`, so that a stretch with time-outs but no readings still gets its
    // mark.
    if (bin.timeouts > 0)
      SvgLine(out, SvgRole::kTimeout, (x0 + x1) / 2, a.bottom, (x0 + x1) / 2, a.bottom - 12);
  }
  SvgText(out, SvgRole::kTick, a.right + 4, a.bottom + kStripHeight, "start", "DI");
}

// The levels a limit in volts on the mean, the minimum or the maximum sets.
int LimitLevels(const Limit& limit, double (&levels)[2]) {
  if (limit.quantity != LimitQuantity::kMean && limit.quantity != LimitQuantity::kMin &&
      limit.quantity != LimitQuantity::kMax)
    return 0;
  // A one-sided test has a single level; kWithin has two, so 2.5 with a tolerance of 0.1 gives 2.4
  // and 2.6.
  if (limit.test != LimitTest::kWithin) {
    levels[0] = limit.value;
    return 1;
  }
  levels[0] = limit.value - limit.tolerance;
  levels[1] = limit.value + limit.tolerance;
  return 2;
}

// Lines at the levels of the limits in range, and each limit's verdict.
void Limits(OutFile& out, const Axes& a, const PlotPanel& p, const PlotFacts& f) {
  double y = a.top + 14;
  for (int i = 0; i < f.limitCount; ++i) {
    const Limit& limit = f.limits[i];
    // A limit for another input takes no line of text either, since `y` moves on only at the end
    // of the loop.
    if (!LimitCovers(limit, p.input.channel, p.input.subChannel)) continue;
    bool pass = LimitPasses(limit, p.summary);
    double levels[2];
    int n = LimitLevels(limit, levels);
    for (int k = 0; k < n; ++k) {
      if (levels[k] >= a.y0 && levels[k] <= a.y1) {
        SvgLine(out, pass ? SvgRole::kLimitPass : SvgRole::kLimitFail, a.left, Y(a, levels[k]),
                a.right, Y(a, levels[k]));
        continue;
      }
      TextLine off;  // a level off the scale is named at the edge it lies beyond
      Add(off, levels[k] > a.y1 ? "\xE2\x96\xB2 " : "\xE2\x96\xBC ");
      AddFixed(off, levels[k], 6);
      Add(off, " V");
      Text(out, a.left + 4, levels[k] > a.y1 ? a.top + 12 : a.bottom - 4, "start", SvgRole::kTick,
           off);
    }
    TextLine line;
    Add(line, limit.text);
    Add(line, pass ? "  PASS" : "  FAIL");
    Text(out, a.right - 6, y, "end", pass ? SvgRole::kPass : SvgRole::kFail, line);
    y += 14;
  }
}

// Widens the level range to the limit levels near it (within ten times the
// readings' own span), so that their lines show without flattening the band.
void TakeInLimits(Axes& a, const PlotPanel& p, const PlotFacts& f) {
  double span = a.y1 - a.y0, low = a.y0, high = a.y1;
  for (int i = 0; i < f.limitCount; ++i) {
    if (!LimitCovers(f.limits[i], p.input.channel, p.input.subChannel)) continue;
    double levels[2];
    int n = LimitLevels(f.limits[i], levels);
    for (int k = 0; k < n; ++k) {
      // Distances are measured from the readings' own range, not the widened one, so one limit
      // cannot bring a farther one in. For 1.0 to 1.2 V the reach is 2 V: a limit at 2.5 V is 1.5
      // V from the bottom and is taken in, one at 3.5 V is not, and Limits names it at the edge.
      if (levels[k] < low && a.y1 - levels[k] <= 10 * span) low = levels[k];
      if (levels[k] > high && levels[k] - a.y0 <= 10 * span) high = levels[k];
    }
  }
  // A side that was widened gets another 5% of the old span, so that the limit's line does not lie
  // on the frame.
  a.y0 = low - (low < a.y0 ? 0.05 * span : 0);
  a.y1 = high + (high > a.y1 ? 0.05 * span : 0);
}

void OverTime(OutFile& out, const PlotPanel& p, const Row& row, const PlotFacts& f) {
  // The bottom is raised by the strip's height and 2 more, so that panel and strip together fit in
  // the row.
  Axes a{0, 1, -1, 1, kTimeLeft, kTimeRight, row.top, row.bottom - kStripHeight - 2};
  Frame(out, a);
  SvgText(out, SvgRole::kTitle, kTimeLeft, row.top - 22, "start",
          "readings over time (lowest to highest of each stretch, and its mean)");
  const Timeline& t = *p.timeline;
  if (t.used == 0) return;
  double last = t.bins[t.used - 1].end;
  // An end time of 0 would give the time axis no width, so a millisecond stands in.
  a.x1 = last > 0 ? last : 1e-3;
  if (p.stats->readings) {
    // The 2 added codes keep the margin above zero when all readings share one code: 0.3 of a code
    // on each side, for a range of 1.6 codes in all.
    double margin = (p.summary.maxCode - p.summary.minCode + 2) * kVoltsPerCode * 0.15;
    a.y0 = VoltsOfCode(p.summary.minCode - 0.5) - margin;
    a.y1 = VoltsOfCode(p.summary.maxCode + 0.5) + margin;
    // Must come before the ticks, the band and the limits, which all use the final range.
    TakeInLimits(a, p, f);
    LevelTicks(out, a, LevelAxisOf(p.summary));
    Band(out, a, t);
    Limits(out, a, p, f);
  }
  // Drawn without readings too, so that a run of nothing but time-outs still shows them.
  Strip(out, a, t);
  TimeTicks(out, a);
}

void Summary(OutFile& out, const PlotPanel& p, double y) {
  TextLine line;
  AddInputName(line, p.input);
  Add(line, ": ");
  AddUnsigned(line, p.summary.readings);
  Add(line, " readings, ");
  AddUnsigned(line, p.summary.timeouts);
  Add(line, " time-outs");
  // Mean, σ and resolution are left out when there is nothing to compute them from.
  if (p.summary.readings > 0) {
    Add(line, "; mean ");
    AddFixed(line, p.summary.mean, 6);
    Add(line, " V, \xCF\x83 ");
    AddFixed(line, p.summary.stdDev * 1e6, 1);
    Add(line, " \xC2\xB5V (");
    AddFixed(line, p.summary.stdDevCodes, 2);
    Add(line, " codes), block-rule resolution ");
    AddFixed(line, p.summary.effRes, 1);
    Add(line, " bits");
  }
  Text(out, kHistLeft - 60, y, "start", SvgRole::kHeading, line);
}

// ADC and averaging come from the first panel alone and stand for the whole picture.
void Footer(OutFile& out, const PlotFacts& f, const PlotPanel& first, double y) {
  TextLine line;
  Add(line, "started ");
  Add(line, f.started);
  Add(line, " \xC2\xB7 ");
  Add(line, f.program);
  Add(line, " \xC2\xB7 ADC ");
  AddUnsigned(line, first.input.adc);
  Add(line, ", averaging ");
  AddUnsigned(line, first.input.averaging);
  Text(out, kWidth / 2, y, "middle", SvgRole::kFooter, line);
  // The strings are split after \xB1 because a hex escape takes in all hex digits that follow, and
  // the 1 or 3 would become part of it.
  SvgText(out, SvgRole::kFooter, kWidth / 2, y + 16, "middle",
          "marks: mean (solid), \xC2\xB1"
          "1\xCF\x83 (dashed), \xC2\xB1"
          "3\xCF\x83 (dotted), "
          "normal curve of the measured \xCF\x83; DI: digital input on");
}

}  // namespace

// `count` must be at least 1, since the footer reads the first panel. The height follows from it:
// one input gives 60 + 660 + 50 = 770, three give 60 + 3 * 320 + 50 = 1070.
void WritePlot(OutFile& out, const PlotPanel* panels, int count, const PlotFacts& facts) {
  double rowHeight = count == 1 ? 660 : 320;
  double height = kTitleHeight + rowHeight * count + kFooterHeight;
  SvgBegin(out, kWidth, height);
  SvgText(out, SvgRole::kTitle, kWidth / 2, 26, "middle", "Model Q47 capture");
  for (int i = 0; i < count; ++i) {
    double top = kTitleHeight + rowHeight * i;
    Summary(out, panels[i], top + 4);
    // The 50 above holds the heading and the panel titles, and the 50 below holds the tick labels
    // and axis names, which reach 32 under the row.
    Row row{top + 50, top + rowHeight - 50};
    Histogram(out, panels[i], row, facts.logCounts);
    OverTime(out, panels[i], row, facts);
  }
  Footer(out, facts, panels[0], height - kFooterHeight + 20);
  SvgEnd(out);
}
