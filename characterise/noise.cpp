/*
 * Derives the noise figures from a capture summary and judges how sigma follows the averaging.
 * NoiseOf works on one capture; LogLogSlope and RecommendedAveraging compare several, the latter
 * measuring each step against WhiteNoiseSigma.
 */
#include "characterise/noise.h"

#include <algorithm>
#include <cmath>

#include "board/board.h"
#include "polled/block_stats.h"

NoiseFigures NoiseOf(const CaptureSummary& summary) {
  NoiseFigures f{};
  f.readings = summary.readings;
  if (summary.readings == 0) return f;
  f.meanVolts = summary.mean;
  f.sigmaVolts = summary.stdDev;
  f.sigmaCodes = summary.stdDevCodes;
  f.peakToPeakVolts = summary.peakToPeak;
  f.peakToPeakCodes = summary.peakToPeakCodes;
  double sigma = std::max(summary.stdDevCodes, kQuantisationCodes);
  f.effRes = std::log2(kFullScaleCodes / sigma);
  // Takes the sigma in volts as measured, without the floor used for the log2 figures.
  f.effResBlocks = EffectiveResolution(summary.stdDev);
  f.noiseFree = std::log2(kFullScaleCodes / (kPeakToPeakPerSigma * sigma));
  f.enob = std::log2(kFullScaleCodes / (sigma * std::sqrt(12.0)));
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
  // Zero when every point used has the same averaging, which would leave the slope undefined.
  double d = used * sxx - sx * sx;
  if (used < 2 || d <= 0.0) return 0.0;
  return (used * sxy - sx * sy) / d;
}

int RecommendedAveraging(const int* averaging, const double* sigma, int count) {
  for (int i = 0; i + 1 < count; ++i) {
    // With sigma 0 the white drop is 0 too, and the test below could not stop here.
    if (sigma[i] <= 0.0) return i;  // nothing left to average away
    double whiteDrop = sigma[i] - WhiteNoiseSigma(sigma[i], averaging[i], averaging[i + 1]);
    // From 1.0 to 0.98 on doubling, the drop of 0.02 is under a tenth of 0.293, so i is returned.
    if (sigma[i] - sigma[i + 1] < 0.1 * whiteDrop) return i;
  }
  return count - 1;
}
