// Charts for the characterisations' --plot pictures: self-contained SVG
// (no scripts, no external files), one or more panels of lines, points and
// error bars on linear or logarithmic axes with round ticks, drawn by the
// one SVG writer (capture/svg.h) in its one style.
#pragma once

#include "capture/out_file.h"

struct ChartSeries {
  const double* x;
  const double* y;
  int count;
  const char* colour;
  bool points;        // marks at each point, else a line through them
  const double* low;  // error bars, or null
  const double* high;
  const char* label;  // for the legend, or null
};

struct ChartPanel {
  const char* title;
  const char* xLabel;
  const char* yLabel;
  bool logX;
  bool logY;
  double top;  // of the plotting area in the picture, pixels
  double bottom;
  double lowY;  // a y range to show at least (e.g. a limit), or lowY > highY
  double highY;
};

constexpr double kChartWidth = 1000;

// The SVG header and a white background, `height` pixels high.
void BeginChart(OutFile& out, double height, const char* title);

// One panel with its axes, ticks and the series over them; points with a
// value that a log axis cannot show are left out.
void DrawPanel(OutFile& out, const ChartPanel& panel, const ChartSeries* series, int count);

// A horizontal line across a panel at `y` with a label, e.g. a limit.
void DrawLevel(OutFile& out, const ChartPanel& panel, const ChartSeries* series, int count,
               double y, const char* colour, const char* label);

// Plain text at (x, y), escaped; `size` 14 and up is a title, 13 an axis's
// name, 12 a label, smaller a footnote, each in the writer's style.
void ChartText(OutFile& out, double x, double y, const char* text, int size, const char* anchor);

// The footer line and the end of the document.
void EndChart(OutFile& out, double height, const char* footer);
