#include "scope/sweep.h"

namespace {

void EmptyBins(ChartBin* bins, int count) {
  for (int i = 0; i < count; ++i) bins[i] = EmptyBin();
}

// The column of a reading `ns` into the running sweep; `columns` or more
// when past its end.
long long ColumnOf(const Sweeps& sweeps, long long ns) {
  long long into = ns - sweeps.state.sweepStart;
  if (into < 0) return 0;
  return static_cast<long long>(static_cast<double>(into) * sweeps.columns /
                                static_cast<double>(sweeps.trigger.sweepNs));
}

}  // namespace

void ResetSweeps(Sweeps& sweeps, int columns, long long now) {
  if (columns < 1) columns = 1;
  if (columns > kMaxSweepColumns) columns = kMaxSweepColumns;
  sweeps.columns = columns;
  sweeps.filled = 0;
  sweeps.haveLast = false;
  sweeps.lastFromCrossing = false;
  ResetTrigger(sweeps.state, now);
}

void AddToSweeps(Sweeps& sweeps, int code, double volts, int digitalOn, long long ns) {
  bool runningFromCrossing = sweeps.state.fromCrossing;
  int events = StepTrigger(sweeps.trigger, sweeps.state, volts, ns);
  if (events & kSweepEnded) {
    for (int i = 0; i < sweeps.columns; ++i) sweeps.last[i] = sweeps.running[i];
    sweeps.haveLast = true;
    sweeps.lastFromCrossing = runningFromCrossing;
    sweeps.filled = 0;
  }
  if (events & kSweepStarted) EmptyBins(sweeps.running, sweeps.columns);
  if (!sweeps.state.sweeping) return;
  long long column = ColumnOf(sweeps, ns);
  if (column >= sweeps.columns) return;
  AddToBin(sweeps.running[column], code, digitalOn);
  if (column + 1 > sweeps.filled) sweeps.filled = static_cast<int>(column + 1);
}

int ShownSweep(const Sweeps& sweeps, ChartBin* out, bool& fromCrossing) {
  // The column being filled shows the last sweep's whole one until it is
  // done, so no half column stands in the trace.
  int done = sweeps.haveLast && sweeps.filled > 0 ? sweeps.filled - 1 : sweeps.filled;
  for (int i = 0; i < sweeps.columns; ++i) {
    if (i < done) {
      out[i] = sweeps.running[i];
    } else {
      out[i] = sweeps.haveLast ? sweeps.last[i] : EmptyBin();
    }
  }
  fromCrossing = done > 0 ? sweeps.state.fromCrossing : sweeps.lastFromCrossing;
  return sweeps.columns;
}
