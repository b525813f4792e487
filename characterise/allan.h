// The overlapping Allan deviation of a record of readings taken at a
// uniform interval, with the noise type at each tau, its equivalent degrees
// of freedom and the confidence interval from them, and the record's
// linear drift against time.
#pragma once

#include <cstddef>

// Points of a record of up to 2^62 readings: tau = 2^k intervals.
constexpr int kMaxAllanPoints = 63;
// The noise type at a tau is identified from at least this many averages
// of m readings; above it the type of the tau before holds.
constexpr size_t kLeastIdentifyingAverages = 32;
// The probabilities of the interval's ends: 68.3 % between them.
constexpr double kIntervalLowP = 0.15865525393145707;
constexpr double kIntervalHighP = 0.8413447460685429;

// The power-law noise types by alpha, the exponent of the readings'
// spectrum (S(f) ~ f^alpha): the Allan deviation goes as tau^-(alpha+1)/2
// for alpha -2 to 1, as tau^-1 for 2.
enum NoiseType : int {
  kRandomWalkNoise = -2,  // rises as sqrt(tau)
  kFlickerNoise = -1,     // flat: the floor
  kWhiteNoise = 0,        // falls as 1/sqrt(tau)
  kBlueNoise = 1,         // falls about as 1/tau (flicker of the differences)
  kDifferencedNoise = 2,  // falls as 1/tau (white differences)
};

struct AllanPoint {
  size_t m;      // averaging factor: tau = m * tau0
  double tau;    // seconds
  double sigma;  // overlapping Allan deviation, volts
  double low;    // the 68.3 % confidence interval, volts
  double high;
  double freedom;  // the equivalent degrees of freedom behind the interval
  int noise;       // NoiseType identified at this tau
};

struct Line {
  double slope;   // per second
  double offset;  // at `centre`
  double centre;  // seconds
};

// The least-squares line through y[i] against t[i] (seconds); slope 0 for
// fewer than two readings or a single instant.
Line FitLine(const double* t, const double* y, size_t n);

// Takes the fitted line away from each reading.
void RemoveLine(const double* t, double* y, size_t n, Line line);

// The overlapping Allan deviation at m = 1, 2, 4, ... while 2m <= n:
//   sigma^2(m) = sum over j of (mean(y[j+m .. j+2m-1]) - mean(y[j .. j+m-1]))^2
//                / (2 (n - 2m + 1))
// with the noise type of each (NoiseAt), the degrees of freedom of that
// type (AllanFreedom) and the interval from the exact chi-square
// quantiles. Returns the number of points written.
int OverlappingAllan(const double* y, size_t n, double tau0, AllanPoint* points);

// The noise type of the averages of m readings by the lag-1
// autocorrelation (Riley and Greenhall): r1 of the averages, differenced
// until delta = r1 / (1 + r1) is below 0.25 (d times, at most twice); alpha
// is -2 (delta + d) rounded, held within -2 to 2. `fallback` when fewer than
// kLeastIdentifyingAverages averages stand behind it.
int NoiseAt(const double* y, size_t n, size_t m, int fallback);

// The equivalent degrees of freedom of the overlapping estimate at `m` from
// `n` readings of noise `type`, by NIST SP 1065's table 5 (N = n + 1 phase
// points), at least 1.
double AllanFreedom(size_t n, size_t m, int type);

// The index of the point with the least sigma among those with tau at most
// `longest`; -1 for none.
int AllanMinimum(const AllanPoint* points, int count, double longest);

// The points around the minimum `at` whose intervals reach the minimum's
// (low at most the minimum's high), with tau at most `longest`, as the
// first and last index: a flat floor.
void AllanFloor(const AllanPoint* points, int count, int at, double longest, int& first, int& last);

// The name of a NoiseType: "white", "flicker", ...
const char* NoiseName(int type);
