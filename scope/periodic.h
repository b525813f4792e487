// The live view's frequency and amplitude of a periodic input. Each
// block's readings are kept as they come on a buffer of fixed size (each
// reading's instant and volts; when it fills, every other one is dropped
// and from then on only one reading in twice as many is kept, so the kept
// ones always span the whole block), every reading is checked for the
// converter's ends, and the upward crossings of the last block's middle are
// counted on every reading. At the block's end the four-parameter sine fit
// runs on the kept readings, started at the frequency of the crossings; its
// figures are shown only where the fit can be trusted.
#pragma once

#include <cstdint>

#include "characterise/sine_figures.h"

// The most readings a block keeps for the fit (and so the fit's cost).
constexpr int kMostPeriodicReadings = 4096;

struct PeriodicReadings {
  double seconds[kMostPeriodicReadings];  // each kept reading's instant
  double volts[kMostPeriodicReadings];
  int count;         // kept
  long long stride;  // one reading in this many is kept
  long long seen;    // readings offered since the block began
  uint64_t clipped;  // readings at code 0 or 65535, of all offered
  // Upward crossings of `level` on every reading: below level - hysteresis,
  // then above level + hysteresis; none counted when hysteresis is not > 0.
  double level;
  double hysteresis;
  bool armed;  // below the band since the last crossing
  long long crossings;
  double firstCrossing;  // instants of the first and the last
  double lastCrossing;
};

// Why the rows show no figures (kNoSine also for a block without crossings;
// kNearHalfRate also where the crossings and the fit disagree, the kept
// readings having seen an alias), or that they do (kJudged). An empty one
// ({}) shows none.
struct PeriodicFigures {
  SineVerdict verdict = SineVerdict::kNoSine;
  double frequency;  // Hz, with one standard deviation; kJudged only
  double frequencySigma;
  double amplitude;  // volts (peak), with one standard deviation
  double amplitudeSigma;
};

// An empty block whose crossings are counted about `level` (volts) with
// `hysteresis` (volts; 0 counts none).
void StartPeriodic(PeriodicReadings& readings, double level, double hysteresis);

// The crossings' hysteresis for a block of this range: an eighth of it.
double PeriodicHysteresis(double lowVolts, double highVolts);

// One reading taken at `seconds` (its conversions' instant); `clipped` when
// its code is at either end. On every reading: it allocates nothing and
// makes no system call.
void AddPeriodic(PeriodicReadings& readings, double seconds, double volts, bool clipped);

// The block's figures: the fit of the kept readings, judged clipped first,
// then as a sine record is, then by the crossings.
PeriodicFigures FitPeriodic(const PeriodicReadings& readings);

// `value` to the digits `sigma` supports, the uncertainty of its last digit
// in brackets ("13.0002(3) Hz"), within `width` characters. Where that does
// not fit, fewer digits with the uncertainty rounded up to one of the last
// ("12.99999(1) Hz" for a sigma of 0.000001), and the value alone where
// even a whole number with it does not.
void FormatWithSigma(double value, double sigma, const char* unit, int width, char* out, int size);
