// The level a test signal applied to the converter at each reading's own
// time, fitted to the readings: a sine by the four-parameter least-squares
// fit of IEEE Std 1241 (frequency, amplitude, phase and offset), a
// triangle as a straight line through each sweep. The readings need not be
// evenly spaced: a gap costs the readings it holds, never the fit.
#pragma once

#include <cstddef>

// Readings this close to the lowest or highest code seen are left out of
// the sine's fit: there the converter clips part of the noise.
constexpr int kClipMarginCodes = 16;
// The sine is fitted to at most this many of the readings inside (every
// so many'th): its levels are then known to far better than a code.
constexpr size_t kMostFitted = 1 << 20;

// Each fit's residual is given as a sigma from the median of its
// magnitudes (1.4826 times it), which the few readings whose time is not
// their sample's (the program was held between the two) do not move.

struct SineLevels {
  bool ok;               // a sine was found and the fit converged
  size_t fitted;         // readings in the fit
  int steps;             // Gauss-Newton steps taken
  double frequency;      // Hz
  double amplitude;      // codes
  double offset;         // codes: the sine's centre
  double residualSigma;  // codes, over the readings fitted (robust, see below)
};

// Fits a sine to the codes at their times (seconds, ascending) by the
// four-parameter fit of sine_fit.h, from the readings more than
// kClipMarginCodes inside the lowest and highest code, and writes each
// reading's fitted level (codes) into `levels`, the clipped ones included.
// Not ok (levels untouched) with fewer than two upward crossings of the
// middle of the range, a singular system or no convergence.
SineLevels FitSineLevels(const double* seconds, const int* codes, size_t n, double* levels);

struct SweepLevels {
  bool ok;               // at least one sweep was fitted
  int sweeps;            // fitted
  size_t levelled;       // readings given a level
  double residualSigma;  // codes, over the readings the lines were fitted to
};

// A sweep is a run of readings within the middle three quarters of the
// codes' range that covers at least half of it: pieces of at least
// kMinSweepReadings readings between gaps (spacings above four typical
// ones), each on the line of the one before.
constexpr int kMinSweepReadings = 64;

// Fits a line against time through each sweep of a triangle and writes
// each reading's level (codes) into `levels`: on a sweep its line's, at a
// turn between two sweeps the nearer line's (the lower of the two at a top
// turn, the higher at a bottom one). Readings before the first sweep, after
// the last, and between two sweeps that run the same way, get NaN.
SweepLevels FitSweepLevels(const double* seconds, const int* codes, size_t n, double* levels);
