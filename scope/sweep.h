// The live view's triggered sweeps: each sweep the chart's width of time
// from where the trigger started it, a bin a column, filled from each
// reading's measured time. The chart shows the running sweep as far as it
// has come and the last whole sweep after it, as a scope's trace is drawn
// over the one before.
#pragma once

#include "scope/chart.h"
#include "scope/picture.h"
#include "scope/trigger.h"

constexpr int kMaxSweepColumns = kMaxPictureColumns;

struct Sweeps {
  TriggerSettings trigger;
  TriggerState state;
  int columns;  // of every sweep since the last reset, 1 to kMaxSweepColumns
  int filled;   // columns of the running sweep reached so far
  ChartBin running[kMaxSweepColumns];
  ChartBin last[kMaxSweepColumns];
  bool haveLast;
  bool lastFromCrossing;  // the last whole sweep began at a crossing
};

// No sweep shown or running, `columns` a sweep (clipped to 1 to the
// maximum); the trigger waits from `now`. The trigger's settings are kept.
void ResetSweeps(Sweeps& sweeps, int columns, long long now);

// One completed reading of `code` (its `volts`, the digital input
// `digitalOn`) that ended at `ns`: the trigger sees it, and the sweep
// running, when there is one, counts it in the column of its time.
void AddToSweeps(Sweeps& sweeps, int code, double volts, int digitalOn, long long ns);

// The bins the chart shows, sweeps.columns of them into `out`: the running
// sweep's columns done so far, then the last whole sweep's (before there is
// one, the running sweep's column in progress and empty bins). `fromCrossing` says whether the
// sweep in the first column began at a crossing (else it ran free). Returns the count.
int ShownSweep(const Sweeps& sweeps, ChartBin* out, bool& fromCrossing);
