#include "characterise/allan.h"

#include <cmath>
#include <vector>

Line FitLine(const double* y, size_t n) {
  if (n < 2) return Line{0.0, n ? y[0] : 0.0};
  // Centred on the middle index, so the sums stay small for long records.
  double middle = (static_cast<double>(n) - 1.0) / 2.0;
  double sy = 0, sxy = 0, sxx = 0;
  for (size_t i = 0; i < n; ++i) {
    double x = static_cast<double>(i) - middle;
    sy += y[i];
    sxy += x * y[i];
    sxx += x * x;
  }
  double slope = sxy / sxx;
  return Line{slope, sy / static_cast<double>(n) - slope * middle};
}

void RemoveLine(double* y, size_t n, Line line) {
  for (size_t i = 0; i < n; ++i) y[i] -= line.offset + line.slope * static_cast<double>(i);
}

double AllanFreedom(size_t n, size_t m) {
  double N = static_cast<double>(n), M = static_cast<double>(m);
  double freedom =
      (3.0 * (N - 1.0) / (2.0 * M) - 2.0 * (N - 2.0) / N) * 4.0 * M * M / (4.0 * M * M + 5.0);
  return freedom < 1.0 ? 1.0 : freedom;
}

double ChiSquareQuantile(double freedom, double z) {
  double a = 2.0 / (9.0 * freedom);
  double c = 1.0 - a + z * std::sqrt(a);
  return c <= 0.0 ? 0.0 : freedom * c * c * c;
}

namespace {

// sigma at one averaging factor from the running sums s[i] = y[0..i-1].
double AllanAt(const std::vector<double>& s, size_t n, size_t m) {
  size_t terms = n - 2 * m + 1;
  double sum = 0.0;
  for (size_t j = 0; j < terms; ++j) {
    double d = (s[j + 2 * m] - 2.0 * s[j + m] + s[j]) / static_cast<double>(m);
    sum += d * d;
  }
  return std::sqrt(sum / (2.0 * static_cast<double>(terms)));
}

}  // namespace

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
  int count = 0;
  for (size_t m = 1; 2 * m <= n && count < kMaxAllanPoints; m *= 2) {
    AllanPoint& p = points[count++];
    p.m = m;
    p.tau = tau0 * static_cast<double>(m);
    p.sigma = AllanAt(s, n, m);
    p.freedom = AllanFreedom(n, m);
    p.low = p.sigma * std::sqrt(p.freedom / ChiSquareQuantile(p.freedom, 1.0));
    double lowQuantile = ChiSquareQuantile(p.freedom, -1.0);
    p.high = lowQuantile > 0.0 ? p.sigma * std::sqrt(p.freedom / lowQuantile) : INFINITY;
  }
  return count;
}

int AllanMinimum(const AllanPoint* points, int count) {
  int best = -1;
  for (int i = 0; i < count; ++i)
    if (best < 0 || points[i].sigma < points[best].sigma) best = i;
  return best;
}
