#include "characterise/periods.h"

namespace {

// No readings, clearing only the codes it holds.
void Empty(CaptureStats& stats) {
  for (int code = stats.minCode; code <= stats.maxCode; ++code) stats.histogram[code] = 0;
  stats.readings = stats.timeouts = stats.digitalOn = 0;
  stats.minCode = kCodes;
  stats.maxCode = -1;
}

// Adds the codes of `from` into `to` and empties `from`.
void Merge(CaptureStats& to, CaptureStats& from) {
  for (int code = from.minCode; code <= from.maxCode; ++code)
    to.histogram[code] += from.histogram[code];
  to.readings += from.readings;
  to.timeouts += from.timeouts;
  to.digitalOn += from.digitalOn;
  if (from.minCode < to.minCode) to.minCode = from.minCode;
  if (from.maxCode > to.maxCode) to.maxCode = from.maxCode;
  Empty(from);
}

}  // namespace

void ResetPeriods(PeriodHistogram& p) {
  ResetCaptureStats(p.all);
  ResetCaptureStats(p.whole);
  ResetCaptureStats(p.partial);
  p.side = 0;
  p.started = false;
  p.periods = 0;
}

void AddToPeriods(PeriodHistogram& p, int code) {
  AddReading(p.all, code, 0);
  if (code == kNoCode) return;
  int side = code < kMiddleCode - kCrossingHysteresisCodes   ? -1
             : code > kMiddleCode + kCrossingHysteresisCodes ? 1
                                                             : p.side;
  if (p.side == -1 && side == 1) {
    if (p.started) {
      Merge(p.whole, p.partial);
      ++p.periods;
    } else {
      Empty(p.partial);  // what came before the first crossing
      p.started = true;
    }
  }
  p.side = side;
  AddReading(p.partial, code, 0);
}

const CaptureStats& PeriodStats(const PeriodHistogram& p) {
  return p.periods ? p.whole : p.all;
}
