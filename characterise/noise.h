// The noise figures of one input at one averaging, and how they follow the
// averaging: the figures of ADC vendors' noise notes and of IEEE Std 1057
// and 1241, taken from a capture's histogram summary.
#pragma once

#include "capture/stats.h"

// The converter's full-scale range in codes (10 V at 0.000152588 V a code).
constexpr double kFullScaleCodes = 65536.0;
// Peak to peak over RMS of Gaussian noise that holds 99.9 % of the readings.
constexpr double kPeakToPeakPerSigma = 6.6;
// The least RMS noise a whole-code reading is taken to have: the rounding
// of an ideal converter, 1/sqrt(12) code.
constexpr double kQuantisationCodes = 0.28867513459481287;

struct NoiseFigures {
  uint64_t readings;
  double meanVolts;
  double sigmaVolts;
  double sigmaCodes;
  double peakToPeakVolts;  // measured, largest less smallest reading
  int peakToPeakCodes;
  double effRes;        // log2(FSR / sigma), bits
  double effResBlocks;  // the console's block rule on sigma, bits
  double noiseFree;     // log2(FSR / (6.6 sigma)), bits
  double enob;          // log2(FSR / (sigma sqrt 12)), bits
};

// The figures of a summary; sigma below kQuantisationCodes counts as that
// in the three log2 figures. All zero with no readings.
NoiseFigures NoiseOf(const CaptureSummary& summary);

// What white noise alone would leave of `sigma` taken at `fromAveraging`,
// at `toAveraging`: sigma * sqrt(from / to).
double WhiteNoiseSigma(double sigma, int fromAveraging, int toAveraging);

// The slope of log sigma against log averaging by least squares over
// `count` points (-0.5 for white noise); 0 for fewer than two points.
double LogLogSlope(const int* averaging, const double* sigma, int count);

// The smallest averaging in the ascending list beyond which sigma falls by
// less than a tenth of what white noise would give: the first i whose step
// to i+1 drops sigma by less than 0.1 * (sigma_i - WhiteNoiseSigma(i+1));
// the last averaging when every step helps. Index into the list; -1 when
// `count` is 0.
int RecommendedAveraging(const int* averaging, const double* sigma, int count);
