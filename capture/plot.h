// The --plot picture: a self-contained SVG (no scripts), for each input a
// histogram of its codes with the mean, the ±1σ and ±3σ marks and the normal
// curve of the measured σ, above its readings over time as one filled band
// with the mean, the digital input as a strip under it, and the limit lines
// with PASS or FAIL; a footer with the date, the program and the settings.
#pragma once

#include "capture/limits.h"
#include "capture/out_file.h"
#include "capture/report.h"
#include "capture/stats.h"
#include "capture/timeline.h"

// One input's panels.
struct PlotPanel {
  CaptureInput input;
  const CaptureStats* stats;
  CaptureSummary summary;
  const Timeline* timeline;
};

struct PlotFacts {
  const char* program;  // "q47-sim capture 1.0"
  const char* started;  // ISO 8601 UTC
  const Limit* limits;
  int limitCount;
  bool logCounts;  // the count axis logarithmic
};

// Writes the whole SVG document to `out`; with no readings the panels are
// drawn empty.
void WritePlot(OutFile& out, const PlotPanel* panels, int count, const PlotFacts& facts);
