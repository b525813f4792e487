#include "capture/plot.h"

namespace {

constexpr double kWidth = 960;
constexpr double kLeft = 100;
constexpr double kRight = 930;
constexpr double kHistTop = 70;
constexpr double kHistBottom = 330;
constexpr double kTimeTop = 420;
constexpr double kTimeBottom = 680;
constexpr int kMaxBars = 400;
constexpr int kTicks = 4;

// A panel's mapping from values to picture coordinates.
struct Axes {
  double x0, x1;  // values at kLeft and kRight
  double y0, y1;  // values at the bottom and the top
  double top, bottom;
};

double X(const Axes& a, double x) {
  return a.x1 == a.x0 ? kLeft : kLeft + (x - a.x0) * (kRight - kLeft) / (a.x1 - a.x0);
}

double Y(const Axes& a, double y) {
  return a.y1 == a.y0 ? a.bottom : a.bottom - (y - a.y0) * (a.bottom - a.top) / (a.y1 - a.y0);
}

void Attr(TextLine& line, const char* name, double value) {
  Add(line, " ");
  Add(line, name);
  Add(line, "=\"");
  AddFixed(line, value, 1);
  Add(line, "\"");
}

void Text(OutFile& out, double x, double y, const char* anchor, const TextLine& text) {
  TextLine line;
  Add(line, "<text");
  Attr(line, "x", x);
  Attr(line, "y", y);
  Add(line, " text-anchor=\"");
  Add(line, anchor);
  Add(line, "\">");
  Append(out, line);
  Append(out, text);
  Append(out, "</text>\n");
}

void Label(OutFile& out, double x, double y, const char* anchor, const char* text) {
  TextLine line;
  Add(line, text);
  Text(out, x, y, anchor, line);
}

void Frame(OutFile& out, double top, double bottom) {
  TextLine line;
  Add(line, "<rect class=\"frame\"");
  Attr(line, "x", kLeft);
  Attr(line, "y", top);
  Attr(line, "width", kRight - kLeft);
  Attr(line, "height", bottom - top);
  Add(line, "/>\n");
  Append(out, line);
}

void NumberText(OutFile& out, double x, double y, const char* anchor, double value, int decimals,
                const char* unit) {
  TextLine line;
  AddFixed(line, value, decimals);
  Add(line, unit);
  Text(out, x, y, anchor, line);
}

// Readings in bar `b` of `perBar` codes each, from the lowest code seen.
uint64_t BarCount(const CaptureStats& stats, int b, int perBar) {
  uint64_t sum = 0;
  int first = stats.minCode + b * perBar;
  for (int c = first; c < first + perBar && c <= stats.maxCode; ++c) sum += stats.histogram[c];
  return sum;
}

void Histogram(OutFile& out, const CaptureStats& stats) {
  Frame(out, kHistTop, kHistBottom);
  Label(out, kLeft, kHistTop - 8, "start", "histogram of the codes");
  if (stats.readings == 0) return;
  int span = stats.maxCode - stats.minCode + 1;
  int perBar = (span + kMaxBars - 1) / kMaxBars;
  int bars = (span + perBar - 1) / perBar;
  uint64_t largest = 0;
  for (int b = 0; b < bars; ++b)
    if (BarCount(stats, b, perBar) > largest) largest = BarCount(stats, b, perBar);
  Axes a{0, static_cast<double>(bars), 0, static_cast<double>(largest), kHistTop + 10, kHistBottom};
  for (int b = 0; b < bars; ++b) {
    uint64_t sum = BarCount(stats, b, perBar);
    if (sum == 0) continue;
    TextLine line;
    Add(line, "<rect class=\"bar\"");
    Attr(line, "x", X(a, b) + 0.5);
    Attr(line, "y", Y(a, static_cast<double>(sum)));
    Attr(line, "width", X(a, b + 1) - X(a, b) - 1.0 > 0.5 ? X(a, b + 1) - X(a, b) - 1.0 : 0.5);
    Attr(line, "height", kHistBottom - Y(a, static_cast<double>(sum)));
    Add(line, "/>\n");
    Append(out, line);
  }
  int ticks = span - 1 < kTicks ? span - 1 : kTicks;  // no code labelled twice
  for (int t = 0; t <= ticks; ++t) {
    int code = stats.minCode + (ticks ? (span - 1) * t / ticks : 0);
    double x = X(a, (code - stats.minCode) / perBar + 0.5);
    NumberText(out, x, kHistBottom + 16, "middle", code, 0, "");
    NumberText(out, x, kHistBottom + 32, "middle", VoltsOfCode(code), 6, " V");
  }
  NumberText(out, kLeft - 6, kHistTop + 14, "end", static_cast<double>(largest), 0, "");
  NumberText(out, kLeft - 6, kHistBottom, "end", 0, 0, "");
}

void TimePoints(OutFile& out, const Axes& a, const Timeline& timeline) {
  Append(out, "<polyline class=\"mean\" points=\"");
  for (int i = 0; i < timeline.used; ++i) {
    const TimeBin& bin = timeline.bins[i];
    if (bin.count == 0) continue;
    double mean = static_cast<double>(bin.codeSum) / static_cast<double>(bin.count);
    TextLine line;
    AddFixed(line, X(a, (bin.start + bin.end) / 2), 1);
    Add(line, ",");
    AddFixed(line, Y(a, VoltsOfCode(mean)), 1);
    Add(line, " ");
    Append(out, line);
  }
  Append(out, "\"/>\n");
}

void TimeSpans(OutFile& out, const Axes& a, const Timeline& timeline) {
  for (int i = 0; i < timeline.used; ++i) {
    const TimeBin& bin = timeline.bins[i];
    double x = X(a, (bin.start + bin.end) / 2);
    TextLine line;
    if (bin.count > 0) {
      Add(line, "<line class=\"span\"");
      Attr(line, "x1", x);
      Attr(line, "x2", x);
      Attr(line, "y1", Y(a, VoltsOfCode(bin.minCode)) + 0.5);
      Attr(line, "y2", Y(a, VoltsOfCode(bin.maxCode)) - 0.5);
      Add(line, "/>\n");
    }
    if (bin.timeouts > 0) {
      Add(line, "<line class=\"timeout\"");
      Attr(line, "x1", x);
      Attr(line, "x2", x);
      Attr(line, "y1", kTimeBottom);
      Attr(line, "y2", kTimeBottom - 12);
      Add(line, "/>\n");
    }
    Append(out, line);
  }
}

void OverTime(OutFile& out, const CaptureStats& stats, const Timeline& timeline) {
  Frame(out, kTimeTop, kTimeBottom);
  Label(out, kLeft, kTimeTop - 8, "start",
        "readings over time (lowest to highest, and the mean, of each stretch)");
  if (timeline.used == 0) return;
  double last = timeline.bins[timeline.used - 1].end;
  double low = stats.readings ? VoltsOfCode(stats.minCode - 1) : -1.0;
  double high = stats.readings ? VoltsOfCode(stats.maxCode + 1) : 1.0;
  Axes a{0.0, last, low, high, kTimeTop, kTimeBottom};
  TimeSpans(out, a, timeline);
  if (stats.readings) TimePoints(out, a, timeline);
  for (int t = 0; t <= kTicks; ++t) {
    double seconds = last * t / kTicks;
    NumberText(out, X(a, seconds), kTimeBottom + 16, "middle", seconds, 3, " s");
    double volts = low + (high - low) * t / kTicks;
    NumberText(out, kLeft - 6, Y(a, volts) + 4, "end", volts, 6, " V");
  }
}

}  // namespace

void WritePlot(OutFile& out, const CaptureInput& input, const CaptureStats& stats,
               const CaptureSummary& summary, const Timeline& timeline) {
  Append(out,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"960\" height=\"760\" "
         "viewBox=\"0 0 960 760\" font-family=\"sans-serif\" font-size=\"12\">\n"
         "<style>.frame{fill:none;stroke:#888}.bar{fill:#3b6ea8}"
         ".span{stroke:#9bb8d8;stroke-width:1}.mean{fill:none;stroke:#1d3d63;stroke-width:1}"
         ".timeout{stroke:#c0392b;stroke-width:2}</style>\n"
         "<rect width=\"960\" height=\"760\" fill=\"white\"/>\n");
  TextLine title;
  AddInputName(title, input);
  Add(title, ", ");
  AddUnsigned(title, summary.readings);
  Add(title, " readings, ");
  AddUnsigned(title, summary.timeouts);
  Add(title, " time-outs");
  Text(out, kWidth / 2, 28, "middle", title);
  if (summary.readings > 0) {
    TextLine line;
    Add(line, "mean ");
    AddFixed(line, summary.mean, 6);
    Add(line, " V, standard deviation ");
    AddFixed(line, summary.stdDev, 6);
    Add(line, " V, effective resolution ");
    AddFixed(line, summary.effRes, 1);
    Add(line, " bits");
    Text(out, kWidth / 2, 46, "middle", line);
  }
  Histogram(out, stats);
  OverTime(out, stats, timeline);
  Append(out, "</svg>\n");
}
