// What a scan learns of one input from its readings in order, taken right
// after the multiplexer switched to it: its settled level and noise, how
// far the first readings lay from it, what share of the step from the
// input before each kept, how many it took to settle and the conversions
// to throw away after a switch, and whether it moves, looks open, sits at
// 0 V or clips.
#pragma once

#include <cstdint>

// Readings shown against the settled mean, from the first after the switch.
constexpr int kFirstReadings = 3;
// A reading has settled when within 1 code of the settled mean beyond its
// noise: |code - mean| <= 1 + 3 sigma, sigma here from the successive
// differences of the second half (sqrt(mean(d^2) / 2)), which a drift
// does not inflate.
constexpr double kSettledCodes = 1.0;
constexpr double kSettledSigmas = 3.0;
// At 0 V: the settled mean within this many codes of 0 V, with noise no
// larger than this. A short and a true 0 V level look alike there.
constexpr double kZeroCodes = 3.0;
constexpr double kZeroSigmaCodes = 3.0;
// Moving: the settled half's sigma above this many times the noise of
// successive readings, plus a code: a signal or a drift, not a level.
constexpr double kMovingSigmas = 3.0;
// A residue counts when above this many of its uncertainties.
constexpr double kResidueSigmas = 3.0;

// One rule at every averaging: a moving input is "moving", whether or not
// its readings reach the ends ("clipped" as well then); "open" is kept for
// a level that has not settled in the first half of its readings.
enum InputFlag : unsigned {
  kFlagOpen = 1,     // a level not settled in the first half of its readings
  kFlagZero = 2,     // at 0 V with only the converter's noise: a short, or a true 0 V
  kFlagClipped = 4,  // a reading at either end of the range (a floored code 0 or 65535)
  kFlagMoving = 8,   // a signal or a drift, not a level
};

struct InputScan {
  int readings;                  // completed, time-outs left out
  double meanCode;               // settled: over the second half of the readings
  double sigmaCodes;             // population form, the same half
  double sigmaSigmaCodes;        // its uncertainty, sigma / sqrt(2 (n - 1)) (Gaussian noise)
  int peakToPeakCodes;           // the same half, of the floored codes
  double noiseFree;              // log2(65536 / peak to peak), 16 with no spread
  double first[kFirstReadings];  // code - meanCode of the first readings
  int firstCount;
  int settleReadings;  // readings before the first one that had settled
  // The share of the step from the input before (its settled mean) that
  // each first reading kept, NaN where no step was seen; one uncertainty.
  double residue[kFirstReadings];
  double residueSigma;
  // At averaging 1, the multiplexer's time constant at most: the first
  // conversion of the new input samples within a conversion period T of
  // the switch, so tau <= T / ln(1 / residue). 0 where not measured.
  double timeConstantAtMost;  // seconds
  int settleConversions;      // to throw away after a switch: settleReadings x averaging
  unsigned flags;
};

// The figures of `count` mean codes in the order taken (each reading's
// exact mean, or its whole code), with their times (seconds), at
// `averaging`, after an input whose settled mean was `previousMean` (NaN
// when unknown); kNoCode entries (time-outs) are skipped. The peak to peak
// and the clipping are of the codes the console floors them to, the rest of
// the codes as given. With no completed reading everything is 0.
InputScan ScanFigures(const double* codes, const double* seconds, int count, int averaging,
                      double previousMean);
