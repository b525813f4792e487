// The codes of whole periods of a periodic test signal, for the code-density
// test: a record that ends part way through a period over-counts the codes
// that part covered (by one period in the record's number of periods), which
// bends the INL by tens of codes for a sine and hundreds for a slow ramp.
// A period runs from one upward crossing of the middle of the range to the
// next (with hysteresis against noise); the readings before the first
// crossing and after the last are left out.
#pragma once

#include <cstdint>

#include "capture/stats.h"

// The middle of the range, and the hysteresis around it, in codes.
constexpr int kMiddleCode = 32768;
constexpr int kCrossingHysteresisCodes = 256;

struct PeriodHistogram {
  CaptureStats all;      // every reading
  CaptureStats whole;    // the readings of whole periods
  CaptureStats partial;  // the period under way
  int side;              // -1 below the band, +1 above, 0 not yet known
  bool started;          // the first upward crossing has come
  uint64_t periods;
};

void ResetPeriods(PeriodHistogram& p);

// One reading (kNoCode for a time-out). Allocates nothing; at an upward
// crossing the period under way joins the whole ones.
void AddToPeriods(PeriodHistogram& p, int code);

// The histogram to judge: the whole periods, or every reading when not one
// period was complete (a signal slower than the record, or none at all).
const CaptureStats& PeriodStats(const PeriodHistogram& p);
