#include "characterise/settling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "capture/stats.h"
#include "characterise/exact_code.h"
#include "characterise/median.h"

namespace {

bool Completed(double code) {
  return code != kNoCode;
}

// Mean and sigma of the completed codes in [from, count), and the extremes
// of their floored codes.
void SettledPart(const double* codes, int from, int count, InputScan& s) {
  double sum = 0.0, squares = 0.0;
  int n = 0, low = kCodes, high = -1;
  for (int i = from; i < count; ++i) {
    if (!Completed(codes[i])) continue;
    sum += codes[i];
    ++n;
    int floored = static_cast<int>(FlooredCode(codes[i]));
    if (floored < low) low = floored;
    if (floored > high) high = floored;
  }
  s.meanCode = sum / n;
  for (int i = from; i < count; ++i)
    if (Completed(codes[i])) squares += (codes[i] - s.meanCode) * (codes[i] - s.meanCode);
  s.sigmaCodes = std::sqrt(squares / n);
  s.sigmaSigmaCodes = n > 1 ? s.sigmaCodes / std::sqrt(2.0 * (n - 1)) : 0.0;
  s.peakToPeakCodes = high - low;
  s.noiseFree = high == low ? 16.0 : std::log2(65536.0 / (high - low));
}

// The noise alone of the completed codes in [from, count), from successive
// differences, which a slow drift barely moves: sqrt(mean(d^2) / 2).
double DifferenceSigma(const double* codes, int from, int count) {
  double squares = 0.0, last = kNoCode;
  int n = 0;
  for (int i = from; i < count; ++i) {
    if (!Completed(codes[i])) continue;
    if (Completed(last)) {
      squares += (codes[i] - last) * (codes[i] - last);
      ++n;
    }
    last = codes[i];
  }
  return n ? std::sqrt(squares / n / 2.0) : 0.0;
}

// The start of the second half of the completed readings.
int SecondHalf(const double* codes, int count, int completed) {
  int seen = 0;
  for (int i = 0; i < count; ++i) {
    if (!Completed(codes[i])) continue;
    if (seen++ == completed / 2) return i;
  }
  return count;
}

}  // namespace

namespace {

// The median spacing of the completed readings' times.
double MedianSpacing(const double* codes, const double* seconds, int count) {
  std::vector<double> spacing;
  double last = NAN;
  for (int i = 0; i < count; ++i) {
    if (!Completed(codes[i])) continue;
    if (!std::isnan(last)) spacing.push_back(seconds[i] - last);
    last = seconds[i];
  }
  return Median(std::move(spacing));
}

// The residues of the first readings, and the time constant they bound.
void Residues(const double* codes, const double* seconds, int count, int averaging,
              double previousMean, InputScan& s) {
  for (double& r : s.residue) r = NAN;
  double step = previousMean - s.meanCode;
  if (std::isnan(previousMean) || std::fabs(step) <= kSettledCodes + kSettledSigmas * s.sigmaCodes)
    return;
  for (int k = 0; k < s.firstCount; ++k) s.residue[k] = s.first[k] / step;
  s.residueSigma = s.sigmaCodes / std::fabs(step);
  // At averaging 1 the first reading is the old input's conversion (the
  // board reads the one its last command started), the second the new
  // input's first.
  double r = s.firstCount > 1 ? s.residue[1] : NAN;
  if (averaging == 1 && r > kResidueSigmas * s.residueSigma && r < 1.0)
    s.timeConstantAtMost = MedianSpacing(codes, seconds, count) / std::log(1.0 / r);
}

}  // namespace

InputScan ScanFigures(const double* codes, const double* seconds, int count, int averaging,
                      double previousMean) {
  InputScan s;
  std::memset(&s, 0, sizeof s);
  for (double& r : s.residue) r = NAN;
  for (int i = 0; i < count; ++i) s.readings += Completed(codes[i]);
  if (s.readings == 0) return s;
  int half = SecondHalf(codes, count, s.readings);
  SettledPart(codes, half, count, s);
  double noise = DifferenceSigma(codes, half, count);
  double band = kSettledCodes + kSettledSigmas * noise;
  bool settled = false;
  int taken = 0;
  for (int i = 0; i < count; ++i) {
    if (!Completed(codes[i])) continue;
    double offset = codes[i] - s.meanCode;
    if (s.firstCount < kFirstReadings) s.first[s.firstCount++] = offset;
    double floored = FlooredCode(codes[i]);
    if (floored == 0 || floored == kCodes - 1) s.flags |= kFlagClipped;
    if (!settled && std::fabs(offset) <= band) {
      settled = true;
      s.settleReadings = taken;
    }
    ++taken;
  }
  if (!settled) s.settleReadings = s.readings;
  bool moving = s.sigmaCodes > kMovingSigmas * noise + kSettledCodes;
  if (moving)
    s.flags |= kFlagMoving;
  else if (!settled || s.settleReadings > s.readings / 2)
    s.flags |= kFlagOpen;
  if (std::fabs(s.meanCode - 32768.0) <= kZeroCodes && s.sigmaCodes <= kZeroSigmaCodes)
    s.flags |= kFlagZero;
  s.settleConversions = s.settleReadings * (averaging > 0 ? averaging : 1);
  if (!moving) Residues(codes, seconds, count, averaging, previousMean, s);
  return s;
}
