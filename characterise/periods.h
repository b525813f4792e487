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

// The whole periods are every reading less those before the first crossing
// (`lead`) and those since the last (`partial`), so a crossing costs no more
// than a reading: the period under way counts in `partial` under its
// number in `stamp`, and a count with an older number is 0.
struct PeriodHistogram {
  CaptureStats all;    // every reading
  CaptureStats whole;  // the readings of whole periods, once FinishPeriods ran
  uint64_t lead[kCodes];
  uint64_t partial[kCodes];
  uint64_t stamp[kCodes];
  uint64_t leadReadings;
  uint64_t partialReadings;
  int side;          // -1 below the band, +1 above, 0 not yet known
  bool started;      // the first upward crossing has come
  uint64_t periods;  // whole ones, also the number of the period under way
};

void ResetPeriods(PeriodHistogram& p);

// One reading (kNoCode for a time-out). Allocates nothing and costs the
// same at a crossing as anywhere else.
void AddToPeriods(PeriodHistogram& p, int code);

// Makes `whole` from the counts; call once after the last reading.
void FinishPeriods(PeriodHistogram& p);

// The histogram to judge, after FinishPeriods: the whole periods, or every
// reading when not one period was complete (a signal slower than the
// record, or none at all).
const CaptureStats& PeriodStats(const PeriodHistogram& p);
