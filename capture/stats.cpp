/*
 * Counts readings into a histogram of codes and works out the mean, deviation, range and
 * resolution from it. ResetCaptureStats must come before the first reading; Summarize changes
 * nothing, so it can be called between readings. Beside the histogram runs a mean and sum of
 * squares of the exact codes, given up at the first completed reading that lacks one.
 */
#include "capture/stats.h"

#include <cmath>
#include <cstring>

#include "board/board.h"
#include "polled/block_stats.h"

int CodeOfVolts(double volts) {
  // Without this test the time-out's -10 V would round to a negative code.
  if (volts == kTimeoutVolts) return kNoCode;
  // Exact: a reading is a whole code times the step, far from any half step.
  return static_cast<int>(std::lround(volts / kVoltsPerCode)) + 32768;
}

double VoltsOfCode(double code) {
  return (code - 32768.0) * kVoltsPerCode;
}

void ResetCaptureStats(CaptureStats& stats) {
  std::memset(&stats, 0, sizeof stats);
  // Both start outside the range of codes, so the first completed reading sets them both.
  stats.minCode = kCodes;
  stats.maxCode = -1;
  stats.exactKnown = true;
}

void AddReading(CaptureStats& stats, int code, int digitalOn) {
  AddExactReading(stats, code, -1.0, digitalOn);
}

void AddExactReading(CaptureStats& stats, int code, double exactCode, int digitalOn) {
  if (code == kNoCode) {
    ++stats.timeouts;
    return;
  }
  // The code is an index with no range check, so callers must keep it within 0 to 65535.
  ++stats.histogram[code];
  ++stats.readings;
  stats.digitalOn += static_cast<uint64_t>(digitalOn);
  if (code < stats.minCode) stats.minCode = code;
  if (code > stats.maxCode) stats.maxCode = code;
  // Stays false until the next reset, since a mean that skipped a reading would not describe them
  // all.
  if (exactCode < 0.0) stats.exactKnown = false;
  if (!stats.exactKnown) return;
  // Welford's step needs `readings` already raised and the deviation from both the old and the new
  // mean: after 32768.25, a reading of 32768.75 has delta 0.5, moves the mean to 32768.5 and adds
  // 0.5 * 0.25 = 0.125.
  double delta = exactCode - stats.exactMeanCode;
  stats.exactMeanCode += delta / static_cast<double>(stats.readings);
  stats.exactSquares += delta * (exactCode - stats.exactMeanCode);
}

namespace {

double MeanCode(const CaptureStats& stats) {
  double sum = 0.0;
  for (int code = stats.minCode; code <= stats.maxCode; ++code)
    sum += static_cast<double>(stats.histogram[code]) * code;
  return sum / static_cast<double>(stats.readings);
}

// Twenty readings each of 32768 and 32773 have mean 32770.5, so squares of 40 * 6.25 = 250, and
// the root of 250 / 40 is 2.5.
double StdDevCodes(const CaptureStats& stats, double mean) {
  double squares = 0.0;
  for (int code = stats.minCode; code <= stats.maxCode; ++code) {
    double d = code - mean;
    squares += static_cast<double>(stats.histogram[code]) * d * d;
  }
  return std::sqrt(squares / static_cast<double>(stats.readings));
}

}  // namespace

CaptureSummary Summarize(const CaptureStats& stats) {
  CaptureSummary s{};
  s.readings = stats.readings;
  s.timeouts = stats.timeouts;
  // Avoids dividing by zero and keeps the reset's out-of-range minimum and maximum out of the
  // summary.
  if (stats.readings == 0) return s;
  s.meanCode = MeanCode(stats);
  s.stdDevCodes = StdDevCodes(stats, s.meanCode);
  s.minCode = stats.minCode;
  s.maxCode = stats.maxCode;
  s.peakToPeakCodes = stats.maxCode - stats.minCode;
  s.mean = VoltsOfCode(s.meanCode);
  s.stdDev = s.stdDevCodes * kVoltsPerCode;
  s.minVolts = VoltsOfCode(stats.minCode);
  s.maxVolts = VoltsOfCode(stats.maxCode);
  s.peakToPeak = s.peakToPeakCodes * kVoltsPerCode;
  s.effRes = EffectiveResolution(s.stdDev);
  // A spread of 0 would divide by zero, so it counts as full resolution; a spread of 5 codes gives
  // log2(13107.2), about 13.7 bits.
  s.noiseFree = s.peakToPeakCodes == 0 ? kFullScaleBits : std::log2(65536.0 / s.peakToPeakCodes);
  s.digitalOnShare = static_cast<double>(stats.digitalOn) / static_cast<double>(stats.readings);
  s.exactKnown = stats.exactKnown;
  if (!stats.exactKnown) return s;
  s.exactMeanCode = stats.exactMeanCode;
  s.exactStdDevCodes = std::sqrt(stats.exactSquares / static_cast<double>(stats.readings));
  s.exactMean = VoltsOfCode(s.exactMeanCode);
  s.exactStdDev = s.exactStdDevCodes * kVoltsPerCode;
  return s;
}
