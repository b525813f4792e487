// The --plot picture: a self-contained SVG with the histogram of the codes
// above and the readings over time below.
#pragma once

#include "capture/out_file.h"
#include "capture/report.h"
#include "capture/stats.h"
#include "capture/timeline.h"

// Writes the whole SVG document to `out`; with no readings the panels are
// drawn empty.
void WritePlot(OutFile& out, const CaptureInput& input, const CaptureStats& stats,
               const CaptureSummary& summary, const Timeline& timeline);
