// The overlapping Allan deviation of a record of readings taken at a
// uniform interval, with its confidence interval, and the record's linear
// drift.
#pragma once

#include <cstddef>

// Points of a record of up to 2^62 readings: tau = 2^k intervals.
constexpr int kMaxAllanPoints = 63;

struct AllanPoint {
  size_t m;      // averaging factor: tau = m * tau0
  double tau;    // seconds
  double sigma;  // overlapping Allan deviation, volts
  double low;    // the 68.3 % confidence interval, volts
  double high;
  double freedom;  // the equivalent degrees of freedom behind the interval
};

struct Line {
  double slope;   // per reading
  double offset;  // at reading 0
};

// The least-squares line through y[i] against i; slope 0 for fewer than
// two readings.
Line FitLine(const double* y, size_t n);

// Takes the fitted line away from each reading.
void RemoveLine(double* y, size_t n, Line line);

// The overlapping Allan deviation at m = 1, 2, 4, ... while 2m <= n:
//   sigma^2(m) = sum over j of (mean(y[j+m .. j+2m-1]) - mean(y[j .. j+m-1]))^2
//                / (2 (n - 2m + 1))
// with its interval from the chi-square of the white-noise degrees of
// freedom (Howe, Allan and Barnes). Returns the number of points written.
int OverlappingAllan(const double* y, size_t n, double tau0, AllanPoint* points);

// The index of the point with the least sigma; -1 for no points.
int AllanMinimum(const AllanPoint* points, int count);

// The equivalent degrees of freedom of the overlapping estimate at `m`
// from `n` readings of white noise, at least 1.
double AllanFreedom(size_t n, size_t m);

// The p quantile of chi-square with `freedom` degrees, by the
// Wilson-Hilferty cube, for the normal deviate `z` of p (+1 and -1 for
// the 84.1 % and 15.9 % points).
double ChiSquareQuantile(double freedom, double z);
