/*
 * Turns a capture's summary into resolution figures and finds how noise falls with averaging.
 * NoiseOf puts its ratios through Bits, which caps them at the word length. RecommendedAveraging
 * scales the first row by WhiteNoiseSigma and compares later rows with it.
 */
#include "characterise/noise.h"

#include <algorithm>
#include <cmath>

#include "board/board.h"
#include "polled/block_stats.h"

namespace {

// A ratio of 0 is the callers' sign for no noise at all, hence the full word.
double Bits(double ratio) {
  return ratio > 0.0 ? std::min(kWordBits, std::log2(ratio)) : kWordBits;
}

}  // namespace

NoiseFigures NoiseOf(const CaptureSummary& summary) {
  NoiseFigures f{};
  f.readings = summary.readings;
  if (summary.readings == 0) return f;
  f.meanVolts = summary.mean;
  f.sigmaVolts = summary.stdDev;
  f.sigmaCodes = summary.stdDevCodes;
  f.sigmaSigmaCodes =
      summary.readings > 1 ? f.sigmaCodes / std::sqrt(2.0 * (summary.readings - 1.0)) : 0.0;
  f.peakToPeakVolts = summary.peakToPeak;
  f.peakToPeakCodes = summary.peakToPeakCodes;
  double sigma = f.sigmaCodes;
  f.quantised = sigma < kQuantisedSigmaCodes;
  f.effRes = Bits(sigma > 0.0 ? kFullScaleCodes / sigma : 0.0);
  // The slope of log2: 0.02 code on a sigma of 2 codes is 0.02 / (2 ln 2), or 0.014 bit. A capped
  // figure no longer moves with sigma, so it gets 0.
  f.effResSigma =
      sigma > 0.0 && f.effRes < kWordBits ? f.sigmaSigmaCodes / (sigma * std::log(2.0)) : 0.0;
  f.effResBlocks = std::min(kWordBits, EffectiveResolution(summary.stdDev));
  f.noiseFree = Bits(sigma > 0.0 ? kFullScaleCodes / (kPeakToPeakPerSigma * sigma) : 0.0);
  f.noiseFreePeak = Bits(f.peakToPeakCodes > 0 ? kFullScaleCodes / f.peakToPeakCodes : 0.0);
  f.enob = Bits(sigma > 0.0 ? kFullScaleCodes / (sigma * std::sqrt(12.0)) : 0.0);
  return f;
}

double WhiteNoiseSigma(double sigma, int fromAveraging, int toAveraging) {
  return sigma * std::sqrt(static_cast<double>(fromAveraging) / toAveraging);
}

double LogLogSlope(const int* averaging, const double* sigma, int count) {
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int used = 0;
  for (int i = 0; i < count; ++i) {
    if (sigma[i] <= 0.0) continue;  // no noise has no logarithm
    double x = std::log(static_cast<double>(averaging[i]));
    double y = std::log(sigma[i]);
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
    ++used;
  }
  // Zero when all averagings are equal, where no slope exists.
  double d = used * sxx - sx * sx;
  if (used < 2 || d <= 0.0) return 0.0;
  return (used * sxy - sx * sy) / d;
}

Recommendation RecommendedAveraging(const int* averaging, const double* sigmaCodes,
                                    const uint64_t* readings, int count) {
  Recommendation r{-1, AveragingReason::kNone, 0.0, 0.0};
  for (int i = 0; i < count; ++i) {
    r.index = i;
    r.whiteCodes = WhiteNoiseSigma(sigmaCodes[0], averaging[0], averaging[i]);
    r.noiseCodes = std::sqrt(std::max(0.0, sigmaCodes[i] * sigmaCodes[i] - kRoundingVarianceCodes));
    if (r.whiteCodes < kQuantisedSigmaCodes) {
      r.reason = AveragingReason::kBelowHalfCode;
      return r;
    }
    // The relative uncertainties of both sigmas, combined. With 1001 readings in each row it is
    // 0.032, so the noise must exceed white noise by 16.3 %. The floor of 1 avoids dividing by
    // zero.
    double spread = std::sqrt(0.5 / std::max<double>(1, readings[i] - 1.0) +
                              0.5 / std::max<double>(1, readings[0] - 1.0));
    if (i > 0 &&
        r.noiseCodes > r.whiteCodes * (1.0 + kWhiteDeparture + kDepartureSigmas * spread)) {
      r.reason = AveragingReason::kNotWhite;
      return r;
    }
  }
  if (count) r.reason = AveragingReason::kEveryStepHelps;
  return r;
}

// Four conversions give -3/8, or -0.375 code.
double FlooredBiasCodes(int averaging) {
  return averaging > 0 ? -(averaging - 1.0) / (2.0 * averaging) : 0.0;
}
