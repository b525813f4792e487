// The noise figures of one input at one averaging, and how they follow the
// averaging: the figures of ADC vendors' noise notes and of IEEE Std 1057
// and 1241, taken from a capture's histogram summary.
#pragma once

#include "capture/stats.h"

// The converter's full-scale range in codes (10 V at 0.000152588 V a code).
constexpr double kFullScaleCodes = 65536.0;
// Peak to peak over RMS of Gaussian noise that holds 99.9 % of the readings.
constexpr double kPeakToPeakPerSigma = 6.6;
// The converter's word: no resolution figure claims more bits.
constexpr double kWordBits = 16.0;
// Below this sigma (codes) the readings are mostly one code: the figures
// from sigma say more about the rounding than the noise ("limited by
// quantisation"), and white noise is taken to be averaged away.
constexpr double kQuantisedSigmaCodes = 0.5;
// The rounding of a whole-code reading: 1/12 code squared when the noise
// spreads the readings over several codes.
constexpr double kRoundingVarianceCodes = 1.0 / 12.0;
// The recommended averaging stops where the noise, rounding taken away,
// lies this share above what white noise would leave, beyond kDepartureSigmas
// of the two sigmas' uncertainty.
constexpr double kWhiteDeparture = 0.10;
constexpr double kDepartureSigmas = 2.0;

// The resolutions, each by its own name (the manual's table):
//   effective resolution     log2(FSR / sigma)
//   block-rule resolution    the console's rule on sigma (polled mode)
//   noise-free (6.6 sigma)   log2(FSR / (6.6 sigma))
//   noise-free (peak to peak) log2(FSR / measured peak to peak)
//   ENOB                     log2(FSR / (sigma sqrt 12))
// each at most kWordBits.
struct NoiseFigures {
  uint64_t readings;
  double meanVolts;
  double sigmaVolts;
  double sigmaCodes;
  double sigmaSigmaCodes;  // sigma's own uncertainty: sigma / sqrt(2 (n - 1))
  double peakToPeakVolts;  // measured, largest less smallest reading
  int peakToPeakCodes;
  double effRes;         // log2(FSR / sigma), bits
  double effResSigma;    // its uncertainty from sigma's, bits
  double effResBlocks;   // the console's block rule on sigma, bits
  double noiseFree;      // log2(FSR / (6.6 sigma)), bits
  double noiseFreePeak;  // log2(FSR / peak to peak), bits
  double enob;           // log2(FSR / (sigma sqrt 12)), bits
  bool quantised;        // sigma below kQuantisedSigmaCodes
};

// The figures of a summary. All zero with no readings.
NoiseFigures NoiseOf(const CaptureSummary& summary);

// What white noise alone would leave of `sigma` taken at `fromAveraging`,
// at `toAveraging`: sigma * sqrt(from / to).
double WhiteNoiseSigma(double sigma, int fromAveraging, int toAveraging);

// The slope of log sigma against log averaging by least squares over
// `count` points (-0.5 for white noise); 0 for fewer than two points.
double LogLogSlope(const int* averaging, const double* sigma, int count);

enum class AveragingReason {
  kNone,            // no rows
  kBelowHalfCode,   // white noise alone falls below half a code there
  kNotWhite,        // the noise there departs from white noise's 1/sqrt(n)
  kEveryStepHelps,  // neither within the list: its last averaging
};

struct Recommendation {
  int index;  // into the list; -1 with no rows
  AveragingReason reason;
  double whiteCodes;  // white noise's sigma there, from the first row
  double noiseCodes;  // the measured sigma there, rounding taken away
};

// The smallest averaging in the ascending list where white noise (from the
// first row, falling as 1/sqrt(n)) lies below kQuantisedSigmaCodes, or
// where the measured sigma less the rounding, sqrt(sigma^2 - 1/12), lies
// above white noise's by more than kWhiteDeparture beyond kDepartureSigmas
// of their uncertainty, whichever comes first; the last averaging when
// neither. Sigmas in codes, with the readings behind each.
Recommendation RecommendedAveraging(const int* averaging, const double* sigmaCodes,
                                    const uint64_t* readings, int count);

// The bias of the floored mean of n conversions: up to -(n - 1) / (2n)
// code below the exact mean (polled mode floors sum / n).
double FlooredBiasCodes(int averaging);
