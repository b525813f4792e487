/*
 * Turns one input's codes, in the order taken, into its figures. The second half of the completed
 * readings stands for the settled input and gives the mean, sigma and spread. Successive
 * differences in that half set a band around the mean, and a pass over all the codes then finds
 * the first reading inside it. The half has to come first, since offsets, settling and flags all
 * depend on its mean.
 */
#include "characterise/settling.h"

#include <cmath>
#include <cstring>

#include "capture/stats.h"

namespace {

// Mean, sigma and extremes of the completed codes in [from, count).
void SettledPart(const int* codes, int from, int count, InputScan& s) {
  // Needs at least one completed code, or the divisions by n fail; ScanFigures returns early when
  // there is none.
  double sum = 0.0, squares = 0.0;
  int n = 0, low = kCodes, high = -1;
  for (int i = from; i < count; ++i) {
    if (codes[i] == kNoCode) continue;
    sum += codes[i];
    ++n;
    if (codes[i] < low) low = codes[i];
    if (codes[i] > high) high = codes[i];
  }
  s.meanCode = sum / n;
  for (int i = from; i < count; ++i)
    if (codes[i] != kNoCode) squares += (codes[i] - s.meanCode) * (codes[i] - s.meanCode);
  s.sigmaCodes = std::sqrt(squares / n);
  s.peakToPeakCodes = high - low;
  s.noiseFree = high == low ? 16.0 : std::log2(65536.0 / (high - low));
}

// The noise alone of the completed codes in [from, count), from successive
// differences, which a slow drift barely moves: sqrt(mean(d^2) / 2).
double DifferenceSigma(const int* codes, int from, int count) {
  double squares = 0.0;
  int n = 0, last = kNoCode;
  for (int i = from; i < count; ++i) {
    if (codes[i] == kNoCode) continue;
    if (last != kNoCode) {
      squares += static_cast<double>(codes[i] - last) * (codes[i] - last);
      ++n;
    }
    // A time-out leaves last alone, so the next difference spans the gap.
    last = codes[i];
  }
  return n ? std::sqrt(squares / n / 2.0) : 0.0;
}

// The start of the second half of the completed readings.
int SecondHalf(const int* codes, int count, int completed) {
  int seen = 0;
  for (int i = 0; i < count; ++i) {
    if (codes[i] == kNoCode) continue;
    // With 24 completed readings this is the 13th; with 7 it is the 4th, so the odd one falls in
    // the second half.
    if (seen++ == completed / 2) return i;
  }
  return count;
}

}  // namespace

InputScan ScanFigures(const int* codes, int count) {
  InputScan s;
  std::memset(&s, 0, sizeof s);
  for (int i = 0; i < count; ++i) s.readings += codes[i] != kNoCode;
  if (s.readings == 0) return s;
  int half = SecondHalf(codes, count, s.readings);
  SettledPart(codes, half, count, s);
  double band = kSettledCodes + kSettledSigmas * DifferenceSigma(codes, half, count);
  bool settled = false;
  int taken = 0;
  for (int i = 0; i < count; ++i) {
    if (codes[i] == kNoCode) continue;
    double offset = codes[i] - s.meanCode;
    if (s.firstCount < kFirstReadings) s.first[s.firstCount++] = offset;
    if (codes[i] == 0 || codes[i] == kCodes - 1) s.flags |= kFlagClipped;
    // Only the first reading inside the band counts; a later one outside does not undo it.
    if (!settled && std::fabs(offset) <= band) {
      settled = true;
      s.settleReadings = taken;
    }
    ++taken;
  }
  if (!settled || s.settleReadings > s.readings / 2) {
    s.flags |= kFlagOpen;
    if (!settled) s.settleReadings = s.readings;
  }
  if (std::fabs(s.meanCode - 32768.0) <= kShortedCodes && s.sigmaCodes <= kShortedSigmaCodes)
    s.flags |= kFlagShorted;
  return s;
}
