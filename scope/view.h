// The live view's layout: everything the window shows, composed into a
// picture from one record (a pure function). On a window of C columns and
// R rows (80x24 at the least):
//
//   row 1         the title: board, input, averaging, the trigger, the
//                 scale held, paused
//   rows 2..R-4   the vertical scale's labels (columns 1-11) and the chart
//   row R-3       the digital input's strip under the chart
//   row R-2       the time axis, with the markers of a changed input and of
//                 the trigger point
//   row R-1       the time labels: seconds before now, or after the trigger
//   row R         row 24 of the console's screen: the key hint or a prompt
//   columns C-23..C, rows 2..R-1: the histogram of the last block and its
//                 figures
#pragma once

#include "capture/stats.h"
#include "console/screen.h"
#include "scope/chart.h"
#include "scope/histogram.h"
#include "scope/periodic.h"
#include "scope/picture.h"
#include "scope/scale.h"
#include "scope/trigger.h"

constexpr int kMaxHistogramBars = kMaxPictureRows;

struct ScopeView {
  Charset charset;
  unsigned adc;
  unsigned channel;
  unsigned subChannel;
  unsigned averaging;
  bool settingsRead;     // Q47ewin.cfg was read (else the defaults)
  const ChartBin* bins;  // oldest first
  int binCount;
  VerticalScale scale;
  double secondsAcross;
  TriggerMode trigger;  // roll: the newest at the right; else a sweep from the left
  TriggerSlope slope;
  double triggerLevel;     // volts, marked on the scale
  bool sweepFromCrossing;  // the sweep shown first began at a crossing (marked)
  bool held;               // the vertical scale is held
  bool paused;             // the picture holds
  bool help;               // the key summary shows over the chart
  bool haveBlock;          // a block has completed
  CaptureSummary block;
  double readingsPerSecond;  // of that block
  PeriodicFigures periodic;  // of that block
  HistogramBar bars[kMaxHistogramBars];
  int barCount;
  double maxVolts;  // since the start or the last Space; -6 and +6 before any
  double minVolts;
};

// The chart's size in a window of that size.
int ChartColumns(int windowColumns);
int ChartRows(int windowRows);

// The bars the histogram has room for in a window `windowRows` high.
int HistogramRows(int windowRows);

// The lowest and highest reading (volts) of the bins the chart shows in
// `columns`; false when none holds a reading.
bool ShownRange(const ChartBin* bins, int count, int columns, double& low, double& high);

// The whole picture of `view` on a window of `columns` x `rows` (clipped to
// the picture's maximum); the bottom row and the cursor from row 24 of
// `console`.
void ComposePicture(const ScopeView& view, const Screen& console, int columns, int rows,
                    Picture& picture);
