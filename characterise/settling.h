// What a scan learns of one input from its readings in order, taken right
// after the multiplexer switched to it: its settled level and noise, how
// far the first readings lay from it and how many it took to settle, and
// whether it looks open, shorted or clipped.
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
// Shorted: the settled mean within this many codes of 0 V, with noise no
// larger than this.
constexpr double kShortedCodes = 3.0;
constexpr double kShortedSigmaCodes = 3.0;

enum InputFlag : unsigned {
  kFlagOpen = 1,     // not settled in the first half of its readings: still moving
  kFlagShorted = 2,  // sits at 0 V with only the converter's noise
  kFlagClipped = 4,  // a reading at either end of the range
};

struct InputScan {
  int readings;                  // completed, time-outs left out
  double meanCode;               // settled: over the second half of the readings
  double sigmaCodes;             // population form, the same half
  int peakToPeakCodes;           // the same half
  double noiseFree;              // log2(65536 / peak to peak), 16 with no spread
  double first[kFirstReadings];  // code - meanCode of the first readings
  int firstCount;
  int settleReadings;  // readings before the first one that had settled
  unsigned flags;
};

// The figures of `count` codes in the order taken; kNoCode entries (time-outs)
// are skipped. With no completed reading everything is 0.
InputScan ScanFigures(const int* codes, int count);
