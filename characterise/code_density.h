// The code-density (histogram) test of IEEE Std 1241: the width of every
// code from the share of readings it caught under a signal of known density,
// a sine (arcsine density) or a ramp (uniform), and from the widths the
// differential and integral non-linearity and the missing codes. Works on
// the 65,536 counters of a histogram, never on the readings.
#pragma once

#include <cstdint>

#include "capture/stats.h"

enum class TestSignal { kSine, kRamp };

// Hits each code gets on average by default; the DNL of a code is then
// known to about 1/sqrt(32) = 0.18 code (one standard deviation).
constexpr int kHitsPerCode = 32;
// Readings by default: kHitsPerCode for every code, with a quarter more
// for the readings a slightly overdriven signal spends beyond the ends.
constexpr uint64_t kDefaultDensityReadings = kHitsPerCode * 65536ull * 5 / 4;
// A code at least this much wider than one code step is listed as wide.
constexpr double kWideDnl = 0.75;

struct CodeDensity {
  int firstCode;  // the codes from firstCode to lastCode are judged; the
  int lastCode;   // lowest and highest code seen are the signal's ends
  uint64_t readings;
  double meanHits;             // per judged code
  double amplitude;            // the signal's, estimated from the data, codes
  double offset;               // its centre, code units (32768 is 0 V)
  double dnl[kCodes];          // width / mean width - 1, judged codes only
  double inlEndPoint[kCodes];  // at each judged code's upper edge
  double inlBestFit[kCodes];
  int missing;  // judged codes without a hit
  int worstDnlCode;
  int worstInlEndPointCode;
  int worstInlBestFitCode;
};

// The whole test over `stats` (its histogram, min and max codes). Needs at
// least three codes seen; false otherwise, with `density` left empty.
bool AnalyseCodeDensity(const CaptureStats& stats, TestSignal signal, CodeDensity& density);
