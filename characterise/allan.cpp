/*
 * Fits and removes a straight line from timed readings, and turns evenly spaced ones into Allan
 * deviation points with a noise type and interval each. OverlappingAllan drives the second part:
 * one array of running sums serves each averaging factor, NoiseAt picks the noise type,
 * AllanFreedom turns that type into degrees of freedom, and chi-square quantiles of those set the
 * interval. AllanMinimum and AllanFloor then search the finished points, relying on tau rising
 * with the index. The functions keep no state between calls.
 */
#include "characterise/allan.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "characterise/chi_square.h"

Line FitLine(const double* t, const double* y, size_t n) {
  // A single reading becomes a level line through itself, so RemoveLine leaves 0; with none,
  // neither array is read.
  if (n < 2) return Line{0.0, n ? y[0] : 0.0, n ? t[0] : 0.0};
  // Centred on the mean time and the first reading, so the sums stay small.
  double st = 0.0;
  for (size_t i = 0; i < n; ++i) st += t[i];
  double centre = st / static_cast<double>(n), first = y[0];
  double sy = 0, sxy = 0, sxx = 0;
  for (size_t i = 0; i < n; ++i) {
    double x = t[i] - centre;
    sy += y[i] - first;
    sxy += x * (y[i] - first);
    sxx += x * x;
  }
  double slope = sxx > 0.0 ? sxy / sxx : 0.0;
  // The x values sum to zero about the centre, so the offset is simply the mean reading, and
  // RemoveLine takes away the level as well as the slope.
  return Line{slope, first + sy / static_cast<double>(n), centre};
}

void RemoveLine(const double* t, double* y, size_t n, Line line) {
  for (size_t i = 0; i < n; ++i) y[i] -= line.offset + line.slope * (t[i] - line.centre);
}

double AllanFreedom(size_t n, size_t m, int type) {
  double N = static_cast<double>(n) + 1.0, M = static_cast<double>(m), freedom = 1.0;
  switch (type) {
    case kDifferencedNoise:
      freedom = (N + 1.0) * (N - 2.0 * M) / (2.0 * (N - M));
      break;
    case kBlueNoise:
      freedom = std::exp(
          std::sqrt(std::log((N - 1.0) / (2.0 * M)) * std::log((2.0 * M + 1.0) * (N - 1.0) / 4.0)));
      break;
    case kWhiteNoise:
      freedom =
          (3.0 * (N - 1.0) / (2.0 * M) - 2.0 * (N - 2.0) / N) * 4.0 * M * M / (4.0 * M * M + 5.0);
      break;
    case kFlickerNoise:
      freedom = m == 1 ? 2.0 * (N - 2.0) * (N - 2.0) / (2.3 * N - 4.9)
                       : 5.0 * N * N / (4.0 * M * (N + 3.0 * M));
      break;
    case kRandomWalkNoise:
      freedom = (N - 2.0) / M * ((N - 1.0) * (N - 1.0) - 3.0 * M * (N - 1.0) + 4.0 * M * M) /
                ((N - 3.0) * (N - 3.0));
      break;
  }
  // Short records can drive a formula below one or divide by zero: random walk with n = 2 has N -
  // 3 = 0. Such results become 1, as does an unlisted type.
  return std::isfinite(freedom) && freedom > 1.0 ? freedom : 1.0;
}

namespace {

// The lag-1 autocorrelation of z about its mean.
double LagOne(const std::vector<double>& z) {
  double mean = 0.0;
  for (double v : z) mean += v;
  mean /= static_cast<double>(z.size());
  double top = 0.0, bottom = 0.0;
  for (size_t i = 0; i < z.size(); ++i) {
    bottom += (z[i] - mean) * (z[i] - mean);
    if (i) top += (z[i] - mean) * (z[i - 1] - mean);
  }
  // A constant series has no spread and gives 0, which NoiseAt turns into white.
  return bottom > 0.0 ? top / bottom : 0.0;
}

// sigma at one averaging factor from the running sums s[i] = y[0..i-1].
double AllanAt(const std::vector<double>& s, size_t n, size_t m) {
  // Needs 2m <= n, or the unsigned subtraction wraps; OverlappingAllan's loop condition ensures
  // it.
  size_t terms = n - 2 * m + 1;
  double sum = 0.0;
  for (size_t j = 0; j < terms; ++j) {
    double d = (s[j + 2 * m] - 2.0 * s[j + m] + s[j]) / static_cast<double>(m);
    sum += d * d;
  }
  return std::sqrt(sum / (2.0 * static_cast<double>(terms)));
}

}  // namespace

int NoiseAt(const double* y, size_t n, size_t m, int fallback) {
  size_t count = m ? n / m : 0;
  if (count < kLeastIdentifyingAverages) return fallback;
  std::vector<double> z(count, 0.0);
  // Sums serve as well as means, since a common scale cancels in r1. Readings after the last full
  // group are left out.
  for (size_t i = 0; i < count * m; ++i) z[i / m] += y[i];
  constexpr int kMostDifferences = 2;
  for (int d = 0;; ++d) {
    // A random walk has r1 near 1, so delta is near 0.5 and it is differenced; the steps then give
    // delta near 0 with d = 1, so alpha is -2.
    double r1 = LagOne(z), delta = r1 / (1.0 + r1);
    if (delta < 0.25 || d == kMostDifferences) {
      double alpha = std::round(-2.0 * (delta + d));
      return static_cast<int>(std::clamp(alpha, -2.0, 2.0));
    }
    // Ascending order lets this work in place, as z[i + 1] is still the old value; the leftover
    // last element is then dropped.
    for (size_t i = 0; i + 1 < z.size(); ++i) z[i] = z[i + 1] - z[i];
    z.pop_back();
  }
}

int OverlappingAllan(const double* y, size_t n, double tau0, AllanPoint* points) {
  // Running sums, added up in long double from the first reading's offset,
  // so the difference of two sums keeps the noise of a few readings.
  std::vector<double> s(n + 1);
  long double total = 0.0L;
  double first = n ? y[0] : 0.0;  // taken off, so the sums hold only the noise
  s[0] = 0.0;
  for (size_t i = 0; i < n; ++i) {
    total += y[i] - first;
    s[i + 1] = static_cast<double>(total);
  }
  int count = 0, noise = kWhiteNoise;
  for (size_t m = 1; 2 * m <= n && count < kMaxAllanPoints; m *= 2) {
    AllanPoint& p = points[count++];
    p.m = m;
    p.tau = tau0 * static_cast<double>(m);
    p.sigma = AllanAt(s, n, m);
    // The type carries forward: with 1000 readings, m = 32 leaves 31 averages, so the type found
    // at m = 16 is used.
    p.noise = noise = NoiseAt(y, n, m, noise);
    p.freedom = AllanFreedom(n, m, p.noise);
    p.low = p.sigma * std::sqrt(p.freedom / ChiSquareQuantile(p.freedom, kIntervalHighP));
    p.high = p.sigma * std::sqrt(p.freedom / ChiSquareQuantile(p.freedom, kIntervalLowP));
  }
  return count;
}

int AllanMinimum(const AllanPoint* points, int count, double longest) {
  int best = -1;
  // The strict comparison keeps the shorter tau on a tie.
  for (int i = 0; i < count; ++i)
    if (points[i].tau <= longest && (best < 0 || points[i].sigma < points[best].sigma)) best = i;
  return best;
}

void AllanFloor(const AllanPoint* points, int count, int at, double longest, int& first,
                int& last) {
  first = last = at;
  if (at < 0) return;
  // Both walks stop at the first point whose low lies above this, so the floor is one unbroken
  // run.
  double top = points[at].high;
  while (first > 0 && points[first - 1].low <= top) --first;
  while (last + 1 < count && points[last + 1].tau <= longest && points[last + 1].low <= top) ++last;
}

const char* NoiseName(int type) {
  switch (type) {
    case kRandomWalkNoise:
      return "random walk";
    case kFlickerNoise:
      return "flicker";
    case kWhiteNoise:
      return "white";
    case kBlueNoise:
      return "blue";
    default:
      return "differenced white";
  }
}
