// Least-squares sine fits on each reading's own time (IEEE Std 1057 and
// 1241): the three-parameter fit at a given frequency, the four-parameter
// fit that also finds the frequency, and the multi-harmonic fit at a given
// frequency. The readings need not be evenly spaced: every fit works on the
// times it is given, gaps and all.
//
// The model is y(t) = amplitude cos(2 pi frequency t + phase) + offset, in
// the units of y (codes or volts) and seconds. Uncertainties are one
// standard deviation, from the residual and the fit's normal matrix:
// covariance = s^2 (J'J)^-1, s^2 = sum of squared residuals / (N - p), for
// p fitted parameters.
#pragma once

#include <span>

// The four-parameter fit's stop rule: it stops once a step changes the
// frequency by so little that the fitted sine moves by less than this many
// radians across the record (|d omega| x span), and gives up after
// kSineFitMaxSteps steps.
constexpr double kSineFitStopRadians = 1e-9;
constexpr int kSineFitMaxSteps = 50;
// The most harmonics (the fundamental included) FitHarmonics fits.
constexpr int kMaxHarmonics = 10;

struct SineFit {
  bool ok;                // a solvable system (and, four-parameter, a converged one)
  int readings;           // N
  int steps;              // four-parameter: Gauss-Newton steps taken; 0 otherwise
  double frequency;       // Hz
  double amplitude;       // units of y, never negative
  double phase;           // radians in (-pi, pi], of the sine at t = 0
  double offset;          // units of y
  double frequencySigma;  // Hz; 0 for the three-parameter fit
  double amplitudeSigma;
  double phaseSigma;
  double offsetSigma;
  double residualRms;  // sqrt(sum of squared residuals / N)
  // The fitted sine about the middle of the record, for SineAt:
  // y = cosTerm cos(w (t - centre)) + sinTerm sin(w (t - centre)) + offset.
  double centre;
  double cosTerm;
  double sinTerm;
};

struct HarmonicFit {
  bool ok;                                   // a solvable system
  int harmonics;                             // fitted, the fundamental being 1
  double offset;                             // units of y
  double amplitude[kMaxHarmonics + 1];       // [k] of harmonic k; [0] unused
  double amplitudeSigma[kMaxHarmonics + 1];  // one standard deviation
  double residualRms;                        // what the offset and the harmonics leave, RMS
};

// A first estimate of the frequency of a sine in the readings (Hz), from its
// upward crossings of the middle of its range (with a hysteresis of an
// eighth of that range, each placed between the two readings around it):
// the periods between the first and the last crossing over the time between
// them, each spacing counting as the whole number of median spacings it
// holds, so a gap in the readings costs nothing; 0 when fewer than two
// crossings.
double EstimateSineFrequency(std::span<const double> seconds, std::span<const double> values);

// The three-parameter fit at `frequency` (Hz); not ok with fewer than four
// readings or a singular system (all at one instant, or a frequency that
// the instants cannot tell from 0).
SineFit FitSine3(std::span<const double> seconds, std::span<const double> values, double frequency);

// The four-parameter fit started from the three-parameter fit at `guess`
// (Hz), to the stop rule above; not ok when it does not converge within
// kSineFitMaxSteps, with fewer than five readings, or when singular. The
// guess must lie within about a period over the record's length of the
// answer (EstimateSineFrequency gives one).
SineFit FitSine4(std::span<const double> seconds, std::span<const double> values, double guess);

// The fitted sine at time t (seconds).
double SineAt(const SineFit& fit, double seconds);

// The offset and the first `harmonics` harmonics of `frequency` (1 to
// kMaxHarmonics; clamped), fitted together; not ok when singular or with no
// more readings than parameters.
HarmonicFit FitHarmonics(std::span<const double> seconds, std::span<const double> values,
                         double frequency, int harmonics);
