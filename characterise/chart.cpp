/*
 * Appends an SVG picture to an OutFile piece by piece, so the calls must come in document order:
 * BeginChart, then the panels with their levels, then EndChart with the same height. For each
 * panel, Range picks the axes from the data, At turns values into pixels, and the grid goes down
 * before the series so that the data lies on top. No state is kept between calls. DrawLevel works
 * out the y axis again and lines up only when given the panel and series that DrawPanel had.
 */
#include "characterise/chart.h"

#include "characterise/append_f.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The left and right edges of the plotting area in pixels, shared by all panels so that their x
// axes line up.
constexpr double kLeft = 110;
constexpr double kRight = 960;

struct Scale {
  double low, high;  // of the axis, in values (log10 of them on a log axis)
  bool log;
};

// Infinities, NaN and, on a log axis, zero or less have no place on the axis. Callers check this
// before Value or At, which do not.
bool Shown(const Scale& s, double v) {
  return std::isfinite(v) && (!s.log || v > 0.0);
}

double Value(const Scale& s, double v) {
  return s.log ? std::log10(v) : v;
}

// Linear map from the axis to the pixels `from` to `to`, without clamping: a value outside the
// axis lands outside the panel. On a log axis from 1 to 1000, the value 10 lies a third of the way
// along.
double At(const Scale& s, double v, double from, double to) {
  double span = s.high - s.low;
  return from + (span > 0 ? (Value(s, v) - s.low) / span : 0.5) * (to - from);
}

// The range of every shown value of the series (x or y), widened to whole
// decades on a log axis and by a twentieth on a linear one.
Scale Range(const ChartSeries* series, int count, bool y, bool log, double low, double high) {
  Scale s{INFINITY, -INFINITY, log};
  auto take = [&](double v) {
    if (!Shown(s, v)) return;
    s.low = std::fmin(s.low, Value(s, v));
    s.high = std::fmax(s.high, Value(s, v));
  };
  for (int k = 0; k < count; ++k)
    for (int i = 0; i < series[k].count; ++i) {
      take(y ? series[k].y[i] : series[k].x[i]);
      // Error bars count too, so that their ends stay inside the panel.
      if (y && series[k].low) take(series[k].low[i]);
      if (y && series[k].high) take(series[k].high[i]);
    }
  // The extra range is in plain values, as the data is; low > high means there is none.
  if (low <= high) {
    take(low);
    take(high);
  }
  // With nothing to show, low and high are still the infinities they started as. 0 to 1 stands in,
  // which on a log axis means 1 to 10.
  if (!(s.low <= s.high)) s = Scale{0.0, 1.0, log};
  if (log) {
    s.low = std::floor(s.low);
    s.high = std::ceil(s.high);
    // A lone value of exactly 10 gives 1 for both ends; the axis then runs from 10 to 100.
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
  // The power of ten at or below a fifth of the span leaves 5 to 50 steps, which the factors 2 and
  // 5 thin out. A span of 40 starts at step 1, has 40 of them, and so gets step 5.
  double step = std::pow(10.0, std::floor(std::log10(span / 5)));
  if (span / step > 25) return step * 5;
  if (span / step > 10) return step * 2;
  return step;
}

// Values next to zero print as 0: adding up steps can leave a tiny remainder there, and rounding
// up from just below zero gives -0.
void Label(char* text, size_t size, double v) {
  std::snprintf(text, size, "%g", std::fabs(v) < 1e-12 ? 0.0 : v);
}

void Ticks(OutFile& out, const ChartPanel& p, const Scale& sx, const Scale& sy) {
  char label[32];
  auto tickX = [&](double v) {
    double x = At(sx, v, kLeft, kRight);
    Label(label, sizeof label, v);
    AppendF(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>\n", x,
            p.top, x, p.bottom);
    ChartText(out, x, p.bottom + 18, label, 12, "middle");
  };
  // SVG's y grows downwards, so the axis runs from bottom to top.
  auto tickY = [&](double v) {
    double y = At(sy, v, p.bottom, p.top);
    Label(label, sizeof label, v);
    AppendF(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>\n", kLeft,
            y, kRight, y);
    ChartText(out, kLeft - 6, y + 4, label, 12, "end");
  };
  if (sx.log) {
    // Range left whole decades as the ends, so this puts one tick on each power of ten, both ends
    // included.
    for (double d = sx.low; d <= sx.high; ++d) tickX(std::pow(10.0, d));
  } else {
    double step = TickStep(sx.high - sx.low);
    // Starts at the first multiple of the step inside the axis: from -0.05 with step 0.2, that is
    // 0.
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
  if (!s.points)
    AppendF(out, "<path fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\" d=\"", s.colour);
  bool moved = false;
  for (int i = 0; i < s.count; ++i) {
    if (!Shown(sx, s.x[i]) || !Shown(sy, s.y[i])) {
      // A point that cannot be shown breaks the line; the next one starts a new stretch with M
      // instead of being joined across the gap.
      moved = false;
      continue;
    }
    double x = At(sx, s.x[i], kLeft, kRight), y = At(sy, s.y[i], p.bottom, p.top);
    if (!s.points) {
      AppendF(out, "%c%.1f %.1f ", moved ? 'L' : 'M', x, y);
      moved = true;
      continue;
    }
    // The bar needs both ends on the axis. If one is missing, for example a low end of 0 on a log
    // axis, the mark is drawn alone.
    if (s.low && s.high && Shown(sy, s.low[i]) && Shown(sy, s.high[i]))
      AppendF(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\"/>\n", x,
              At(sy, s.low[i], p.bottom, p.top), x, At(sy, s.high[i], p.bottom, p.top), s.colour);
    AppendF(out, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3.5\" fill=\"%s\"/>\n", x, y, s.colour);
  }
  if (!s.points) AppendF(out, "\"/>\n");
}

}  // namespace

void ChartText(OutFile& out, double x, double y, const char* text, int size, const char* anchor) {
  AppendF(out, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"%d\" text-anchor=\"%s\">", x, y, size,
          anchor);
  // Goes byte by byte, so UTF-8 characters of several bytes pass through unchanged.
  for (const char* c = text; *c; ++c) {
    if (*c == '<')
      Append(out, "&lt;");
    else if (*c == '>')
      Append(out, "&gt;");
    else if (*c == '&')
      Append(out, "&amp;");
    else
      Append(out, c, 1);
  }
  Append(out, "</text>\n");
}

void BeginChart(OutFile& out, double height, const char* title) {
  AppendF(out,
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
          "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\">\n"
          "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n",
          kChartWidth, height, kChartWidth, height);
  ChartText(out, kChartWidth / 2, 28, title, 18, "middle");
}

void DrawPanel(OutFile& out, const ChartPanel& p, const ChartSeries* series, int count) {
  // 1, 0 is the empty extra range: x follows the data alone.
  Scale sx = Range(series, count, false, p.logX, 1, 0);
  Scale sy = Range(series, count, true, p.logY, p.lowY, p.highY);
  ChartText(out, kLeft, p.top - 10, p.title, 14, "start");
  Ticks(out, p, sx, sy);
  AppendF(out,
          "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" "
          "stroke=\"black\"/>\n",
          kLeft, p.top, kRight - kLeft, p.bottom - p.top);
  ChartText(out, (kLeft + kRight) / 2, p.bottom + 38, p.xLabel, 13, "middle");
  AppendF(out,
          "<text x=\"30\" y=\"%.1f\" font-size=\"13\" text-anchor=\"middle\" "
          "transform=\"rotate(-90 30 %.1f)\">%s</text>\n",
          (p.top + p.bottom) / 2, (p.top + p.bottom) / 2, p.yLabel);
  double legend = p.top + 18;
  for (int k = 0; k < count; ++k) {
    Series(out, p, sx, sy, series[k]);
    // A series without a label takes no row in the legend, so the rows stay closed up.
    if (!series[k].label) continue;
    AppendF(out, "<rect x=\"%.1f\" y=\"%.1f\" width=\"14\" height=\"4\" fill=\"%s\"/>\n",
            kRight - 330, legend - 6, series[k].colour);
    ChartText(out, kRight - 310, legend, series[k].label, 12, "start");
    legend += 16;
  }
}

void DrawLevel(OutFile& out, const ChartPanel& p, const ChartSeries* series, int count, double y,
               const char* colour, const char* label) {
  Scale sy = Range(series, count, true, p.logY, p.lowY, p.highY);
  if (!Shown(sy, y)) return;
  double at = At(sy, y, p.bottom, p.top);
  // A level outside the axis is left out, since At would put it over the neighbouring panel or the
  // labels. Including it in lowY and highY keeps it in view.
  if (at < p.top || at > p.bottom) return;
  AppendF(out,
          "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
          "stroke-dasharray=\"6 4\"/>\n",
          kLeft, at, kRight, at, colour);
  ChartText(out, kRight - 4, at - 4, label, 12, "end");
}

void EndChart(OutFile& out, double height, const char* footer) {
  ChartText(out, kLeft, height - 12, footer, 11, "start");
  Append(out, "</svg>\n");
}
