#include "characterise/chi_square.h"

#include <cmath>

namespace {

constexpr int kMostTerms = 1000;
constexpr double kEpsilon = 1e-15;
constexpr double kTiny = 1e-300;

// The regularised lower incomplete gamma P(a, x) by its series, for x < a + 1.
double GammaSeries(double a, double x) {
  double term = 1.0 / a, sum = term;
  for (int n = 1; n < kMostTerms && std::fabs(term) > std::fabs(sum) * kEpsilon; ++n) {
    term *= x / (a + n);
    sum += term;
  }
  return sum * std::exp(-x + a * std::log(x) - std::lgamma(a));
}

// The regularised upper incomplete gamma Q(a, x) by its continued
// fraction (the modified Lentz method), for x >= a + 1.
double GammaFraction(double a, double x) {
  double b = x + 1.0 - a, c = 1.0 / kTiny, d = 1.0 / b, h = d;
  for (int n = 1; n < kMostTerms; ++n) {
    double an = -n * (n - a);
    b += 2.0;
    d = an * d + b;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = b + an / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1.0 / d;
    double step = d * c;
    h *= step;
    if (std::fabs(step - 1.0) < kEpsilon) break;
  }
  return std::exp(-x + a * std::log(x) - std::lgamma(a)) * h;
}

}  // namespace

double ChiSquareProbability(double freedom, double x) {
  if (x <= 0.0) return 0.0;
  double a = freedom / 2.0, half = x / 2.0;
  return half < a + 1.0 ? GammaSeries(a, half) : 1.0 - GammaFraction(a, half);
}

double ChiSquareQuantile(double freedom, double p) {
  if (!(freedom > 0.0) || !(p > 0.0) || !(p < 1.0)) return NAN;
  // Bracket the quantile, then bisect on a logarithmic scale: the
  // distribution function is monotonic, so this cannot fail to converge.
  double low = 1.0, high = 1.0;
  while (ChiSquareProbability(freedom, low) > p) low /= 2.0;
  while (ChiSquareProbability(freedom, high) < p) high *= 2.0;
  for (int i = 0; i < 200 && high - low > 1e-12 * high; ++i) {
    double middle = std::sqrt(low * high);
    if (middle <= low || middle >= high) middle = (low + high) / 2.0;
    (ChiSquareProbability(freedom, middle) < p ? low : high) = middle;
  }
  return (low + high) / 2.0;
}
