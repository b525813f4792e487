// The statistics of a whole capture, kept as a histogram of the averaged
// codes: 65,536 counters, so nothing grows with the number of readings.
#pragma once

#include <cstdint>

constexpr int kCodes = 65536;
// What a reading that timed out stands as in place of a code.
constexpr int kNoCode = -1;

struct CaptureStats {
  uint64_t histogram[kCodes];  // completed readings per averaged code
  uint64_t readings;           // completed readings
  uint64_t timeouts;
  uint64_t digitalOn;  // completed readings that ended with the digital input on
  int minCode;
  int maxCode;
  // The exact means (sum / averaging) of the completed readings, for as
  // long as every one of them came with its sum (Welford).
  bool exactKnown;
  double exactMeanCode;
  double exactSquares;  // sum of squared deviations from exactMeanCode
};

struct CaptureSummary {
  uint64_t readings;
  uint64_t timeouts;
  double meanCode;
  double stdDevCodes;  // population form, divisor the number of readings
  int minCode;
  int maxCode;
  int peakToPeakCodes;
  double mean;  // the same in volts
  double stdDev;
  double minVolts;
  double maxVolts;
  double peakToPeak;
  double effRes;          // the blocks' rule on the whole capture's deviation, bits
  double noiseFree;       // log2(65536 / peak to peak codes), 16 at most, bits
  double digitalOnShare;  // 0 to 1, of the completed readings
  // Of the readings' exact means, sum / averaging, below a code; known when
  // every completed reading came with its sum.
  bool exactKnown;
  double exactMeanCode;
  double exactStdDevCodes;  // population form
  double exactMean;         // the same in volts
  double exactStdDev;
};

// The averaged code a reading in volts came from; kNoCode for a time-out.
int CodeOfVolts(double volts);

// Volts of an averaged code, as the board protocol scales it.
double VoltsOfCode(double code);

// No readings.
void ResetCaptureStats(CaptureStats& stats);

// Counts one reading: `code` 0 to 65535, or kNoCode for a time-out (which
// counts only as a time-out); `digitalOn` 0 or 1. A completed reading
// counted this way has no exact mean: the summary then gives none.
void AddReading(CaptureStats& stats, int code, int digitalOn);

// The same with the reading's exact mean code (its conversions' sum over
// their count), below 0 when it is not known. Allocates nothing.
void AddExactReading(CaptureStats& stats, int code, double exactCode, int digitalOn);

// Every field of the summary; with no completed readings all but the counts
// are 0.
CaptureSummary Summarize(const CaptureStats& stats);
