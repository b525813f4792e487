/*
 * Draws charts as SVG by turning data values into pixel positions and passing lines, dots and text
 * to the writer in capture/svg.h. DrawPanel derives one scale per axis from the data and uses it
 * for both ticks and series, so they line up. Nothing is remembered between calls: DrawLevel works
 * out the y scale again, so it needs the same panel, series and count as the DrawPanel call it
 * draws over. BeginChart must come first and EndChart last, with the panels and levels between
 * them.
 */
#include "characterise/chart.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "capture/svg.h"

namespace {

constexpr double kLeft = 110;
constexpr double kRight = 960;

struct Scale {
  double low, high;  // of the axis, in values (log10 of them on a log axis)
  bool log;
};

bool Shown(const Scale& s, double v) {
  return std::isfinite(v) && (!s.log || v > 0.0);
}

double Value(const Scale& s, double v) {
  return s.log ? std::log10(v) : v;
}

// Maps linearly from the axis range to pixels. On a log x axis from 1 to 1000, low is 0 and high
// is 3, so v = 10 lands at 110 + 850 / 3, about 393. For y the callers pass bottom as `from` and
// top as `to`, since SVG's y grows downwards. Call Shown first: the logarithm has no finite value
// for v <= 0.
double At(const Scale& s, double v, double from, double to) {
  double span = s.high - s.low;
  return from + (span > 0 ? (Value(s, v) - s.low) / span : 0.5) * (to - from);
}

// The range of every shown value of the series (x or y), widened to whole
// decades on a log axis and by a twentieth on a linear one.
Scale Range(const ChartSeries* series, int count, bool y, bool log, double low, double high) {
  // Starts inverted, so the first shown value sets both ends; if it is still inverted after the
  // loops, nothing could be shown.
  Scale s{INFINITY, -INFINITY, log};
  auto take = [&](double v) {
    if (!Shown(s, v)) return;
    s.low = std::fmin(s.low, Value(s, v));
    s.high = std::fmax(s.high, Value(s, v));
  };
  for (int k = 0; k < count; ++k)
    for (int i = 0; i < series[k].count; ++i) {
      take(y ? series[k].y[i] : series[k].x[i]);
      if (y && series[k].low) take(series[k].low[i]);
      if (y && series[k].high) take(series[k].high[i]);
    }
  // An inverted pair such as 1, 0 asks for no minimum range. The ends pass through the same filter
  // as data, so a 0 on a log axis is dropped.
  if (low <= high) {
    take(low);
    take(high);
  }
  if (!(s.low <= s.high)) s = Scale{0.0, 1.0, log};
  if (log) {
    s.low = std::floor(s.low);
    s.high = std::ceil(s.high);
    // Values all equal to 100 give 2 for both floor and ceiling; the extra decade makes the axis
    // run from 100 to 1000.
    if (s.high == s.low) s.high += 1;
  } else {
    double margin = s.high > s.low ? (s.high - s.low) / 20 : 1.0;
    s.low -= margin;
    s.high += margin;
  }
  return s;
}

// A round step giving about five ticks over a linear span.
double TickStep(double span) {
  // The power of ten leaves span / step between 5 and 50, and the factors 2 and 5 thin out the
  // larger counts. A span of 11 starts with step 1 and ends with 2; a span of 30 ends with 5. The
  // span must be positive.
  double step = std::pow(10.0, std::floor(std::log10(span / 5)));
  if (span / step > 25) return step * 5;
  if (span / step > 10) return step * 2;
  return step;
}

void Label(char* text, size_t size, double v) {
  // Repeated addition can leave a tick near zero at something like 1e-17, and std::ceil can return
  // negative zero; both print as 0.
  std::snprintf(text, size, "%g", std::fabs(v) < 1e-12 ? 0.0 : v);
}

void Ticks(OutFile& out, const ChartPanel& p, const Scale& sx, const Scale& sy) {
  char label[32];
  auto tickX = [&](double v) {
    double x = At(sx, v, kLeft, kRight);
    Label(label, sizeof label, v);
    SvgLine(out, SvgRole::kGrid, x, p.top, x, p.bottom);
    ChartText(out, x, p.bottom + 18, label, 12, "middle");
  };
  auto tickY = [&](double v) {
    double y = At(sy, v, p.bottom, p.top);
    Label(label, sizeof label, v);
    SvgLine(out, SvgRole::kGrid, kLeft, y, kRight, y);
    ChartText(out, kLeft - 6, y + 4, label, 12, "end");
  };
  if (sx.log) {
    for (double d = sx.low; d <= sx.high; ++d) tickX(std::pow(10.0, d));
  } else {
    double step = TickStep(sx.high - sx.low);
    // Begins at the first multiple of the step inside the axis. Data from 0 to 10 gives an axis
    // from -0.5 to 10.5 and step 2, hence ticks at 0, 2 and so on to 10.
    for (double v = std::ceil(sx.low / step) * step; v <= sx.high; v += step) tickX(v);
  }
  if (sy.log) {
    for (double d = sy.low; d <= sy.high; ++d) tickY(std::pow(10.0, d));
  } else {
    double step = TickStep(sy.high - sy.low);
    for (double v = std::ceil(sy.low / step) * step; v <= sy.high; v += step) tickY(v);
  }
}

void Series(OutFile& out, const ChartPanel& p, const Scale& sx, const Scale& sy,
            const ChartSeries& s) {
  if (!s.points) SvgPathBegin(out, SvgRole::kSeries, s.colour);
  bool moved = false;
  for (int i = 0; i < s.count; ++i) {
    if (!Shown(sx, s.x[i]) || !Shown(sy, s.y[i])) {
      // Breaks the line at a value that can't be shown: the next good point starts with 'M', so no
      // segment bridges the gap.
      moved = false;
      continue;
    }
    double x = At(sx, s.x[i], kLeft, kRight), y = At(sy, s.y[i], p.bottom, p.top);
    if (!s.points) {
      SvgPathPoint(out, moved ? 'L' : 'M', x, y);
      moved = true;
      continue;
    }
    // A bar needs both ends showable; otherwise the dot is still drawn without it.
    if (s.low && s.high && Shown(sy, s.low[i]) && Shown(sy, s.high[i]))
      SvgLine(out, SvgRole::kErrorBar, x, At(sy, s.low[i], p.bottom, p.top), x,
              At(sy, s.high[i], p.bottom, p.top), s.colour);
    SvgDot(out, x, y, s.colour);
  }
  if (!s.points) SvgPathEnd(out, false);
}

// The role of a text by the size the analyses ask for: a title, an axis's
// name, a tick's number or legend, a footer.
SvgRole RoleOfSize(int size) {
  if (size >= 14) return SvgRole::kTitle;
  if (size == 13) return SvgRole::kAxis;
  if (size == 12) return SvgRole::kLegend;
  return SvgRole::kFooter;
}

}  // namespace

void ChartText(OutFile& out, double x, double y, const char* text, int size, const char* anchor) {
  SvgText(out, RoleOfSize(size), x, y, anchor, text);
}

void BeginChart(OutFile& out, double height, const char* title) {
  SvgBegin(out, kChartWidth, height);
  SvgText(out, SvgRole::kTitle, kChartWidth / 2, 28, "middle", title);
}

void DrawPanel(OutFile& out, const ChartPanel& p, const ChartSeries* series, int count) {
  Scale sx = Range(series, count, false, p.logX, 1, 0);
  Scale sy = Range(series, count, true, p.logY, p.lowY, p.highY);
  ChartText(out, kLeft, p.top - 10, p.title, 14, "start");
  // SVG paints in document order, so the grid goes out before the series to lie beneath them.
  Ticks(out, p, sx, sy);
  SvgRect(out, SvgRole::kFrame, kLeft, p.top, kRight - kLeft, p.bottom - p.top);
  ChartText(out, (kLeft + kRight) / 2, p.bottom + 38, p.xLabel, 13, "middle");
  SvgUpText(out, SvgRole::kAxis, 30, (p.top + p.bottom) / 2, p.yLabel);
  double legend = p.top + 18;
  for (int k = 0; k < count; ++k) {
    Series(out, p, sx, sy, series[k]);
    if (!series[k].label) continue;
    SvgLine(out, SvgRole::kSeries, kRight - 330, legend - 4, kRight - 316, legend - 4,
            series[k].colour);
    ChartText(out, kRight - 310, legend, series[k].label, 12, "start");
    // Advances for labelled series only, so unlabelled ones leave no gap in the legend.
    legend += 16;
  }
}

void DrawLevel(OutFile& out, const ChartPanel& p, const ChartSeries* series, int count, double y,
               const char* colour, const char* label) {
  Scale sy = Range(series, count, true, p.logY, p.lowY, p.highY);
  if (!Shown(sy, y)) return;
  double at = At(sy, y, p.bottom, p.top);
  // The level itself doesn't widen the axis; to be sure it appears, include it in the panel's lowY
  // to highY range.
  if (at < p.top || at > p.bottom) return;
  SvgLine(out, SvgRole::kLevel, kLeft, at, kRight, at, colour);
  ChartText(out, kRight - 4, at - 4, label, 12, "end");
}

void EndChart(OutFile& out, double height, const char* footer) {
  SvgText(out, SvgRole::kFooter, kLeft, height - 12, "start", footer);
  SvgEnd(out);
}
