/*
 * Separates the readings of whole signal periods from the incomplete ends of a record.
 * ResetPeriods must come first, AddToPeriods then takes each reading in order, and FinishPeriods
 * subtracts the ends from the totals. PeriodStats chooses which result to judge.
 */
#include "characterise/periods.h"

#include <cstring>

void ResetPeriods(PeriodHistogram& p) {
  ResetCaptureStats(p.all);
  ResetCaptureStats(p.whole);
  std::memset(p.lead, 0, sizeof p.lead);
  std::memset(p.partial, 0, sizeof p.partial);
  std::memset(p.stamp, 0, sizeof p.stamp);
  p.leadReadings = p.partialReadings = 0;
  p.side = 0;
  p.started = false;
  p.periods = 0;
}

void AddToPeriods(PeriodHistogram& p, int code) {
  AddReading(p.all, code, 0);
  if (code == kNoCode) return;
  // Below 32512 is low, above 33024 is high, and a code between keeps the last side, so noise
  // there cannot make a crossing.
  int side = code < kMiddleCode - kCrossingHysteresisCodes   ? -1
             : code > kMiddleCode + kCrossingHysteresisCodes ? 1
                                                             : p.side;
  if (p.side == -1 && side == 1) {
    if (p.started) ++p.periods;  // the period under way is whole: a new one starts
    p.started = true;
    p.partialReadings = 0;
  }
  p.side = side;
  if (!p.started) {
    ++p.lead[code];
    ++p.leadReadings;
    return;
  }
  if (p.stamp[code] != p.periods) {
    p.stamp[code] = p.periods;
    p.partial[code] = 0;
  }
  ++p.partial[code];
  ++p.partialReadings;
}

void FinishPeriods(PeriodHistogram& p) {
  CaptureStats& w = p.whole;
  ResetCaptureStats(w);
  if (p.periods == 0) return;
  for (int code = p.all.minCode; code <= p.all.maxCode; ++code) {
    uint64_t since = p.stamp[code] == p.periods ? p.partial[code] : 0;
    w.histogram[code] = p.all.histogram[code] - p.lead[code] - since;
    if (w.histogram[code] == 0) continue;
    if (code < w.minCode) w.minCode = code;
    // Codes rise through the loop, so the last one with a count is the maximum.
    w.maxCode = code;
  }
  w.readings = p.all.readings - p.leadReadings - p.partialReadings;
}

const CaptureStats& PeriodStats(const PeriodHistogram& p) {
  return p.periods ? p.whole : p.all;
}
