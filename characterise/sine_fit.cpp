#include "characterise/sine_fit.h"
#include "characterise/median.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int kMaxColumns = 2 * kMaxHarmonics + 1;
// A pivot below this, on the normal matrix scaled to a unit diagonal, makes
// the system singular: two columns the readings cannot tell apart.
constexpr double kSingularPivot = 1e-11;

// The normal equations J'J x = J'y of a least-squares fit with k columns,
// accumulated row by row; the lower triangle only.
struct Normal {
  int k;
  double m[kMaxColumns][kMaxColumns];
  double v[kMaxColumns];
};

void ClearNormal(Normal& n, int k) {
  n.k = k;
  for (int i = 0; i < k; ++i) {
    n.v[i] = 0;
    for (int j = 0; j < k; ++j) n.m[i][j] = 0;
  }
}

void AddRow(Normal& n, const double* row, double y) {
  for (int i = 0; i < n.k; ++i) {
    n.v[i] += row[i] * y;
    for (int j = 0; j <= i; ++j) n.m[i][j] += row[i] * row[j];
  }
}

// Solves the normal equations into x and their inverse (the covariance over
// s^2) into inverse, by Cholesky on the matrix scaled to a unit diagonal;
// false when singular.
bool SolveNormal(const Normal& n, double* x, double (*inverse)[kMaxColumns]) {
  const int k = n.k;
  double scale[kMaxColumns], l[kMaxColumns][kMaxColumns];
  for (int i = 0; i < k; ++i) {
    if (!(n.m[i][i] > 0)) return false;
    scale[i] = 1 / std::sqrt(n.m[i][i]);
  }
  for (int i = 0; i < k; ++i) {
    for (int j = 0; j <= i; ++j) {
      double sum = n.m[i][j] * scale[i] * scale[j];
      for (int p = 0; p < j; ++p) sum -= l[i][p] * l[j][p];
      if (i == j) {
        if (!(sum > kSingularPivot)) return false;
        l[i][i] = std::sqrt(sum);
      } else {
        l[i][j] = sum / l[j][j];
      }
    }
  }
  // Column c of the scaled inverse, by forward and back substitution.
  for (int c = 0; c <= k; ++c) {
    double z[kMaxColumns];
    for (int i = 0; i < k; ++i) {
      double sum = c < k ? (i == c ? 1.0 : 0.0) : n.v[i] * scale[i];
      for (int p = 0; p < i; ++p) sum -= l[i][p] * z[p];
      z[i] = sum / l[i][i];
    }
    for (int i = k - 1; i >= 0; --i) {
      double sum = z[i];
      for (int p = i + 1; p < k; ++p) sum -= l[p][i] * z[p];
      z[i] = sum / l[i][i];
    }
    for (int i = 0; i < k; ++i) {
      if (c < k) {
        inverse[i][c] = z[i] * scale[i] * scale[c];
      } else {
        x[i] = z[i] * scale[i];
      }
    }
  }
  return true;
}

double WrapPhase(double phase) {
  phase = std::remainder(phase, 2 * std::numbers::pi);
  return phase <= -std::numbers::pi ? phase + 2 * std::numbers::pi : phase;
}

double SquaredResidual(const SineFit& fit, std::span<const double> seconds,
                       std::span<const double> values) {
  double sum = 0;
  for (size_t i = 0; i < seconds.size(); ++i) {
    const double r = values[i] - SineAt(fit, seconds[i]);
    sum += r * r;
  }
  return sum;
}

// Fills the figures of a fit whose cosine, sine and offset terms and angular
// frequency are set, from the inverse normal matrix over (cosine, sine,
// offset[, angular frequency]) of `parameters` columns.
void FinishFit(SineFit& fit, std::span<const double> seconds, std::span<const double> values,
               const double (*inverse)[kMaxColumns], int parameters) {
  const double omega = 2 * std::numbers::pi * fit.frequency;
  const double a = fit.cosTerm, b = fit.sinTerm;
  const double squared = SquaredResidual(fit, seconds, values);
  const double n = static_cast<double>(seconds.size());
  const double s2 = squared / (n - parameters);
  fit.residualRms = std::sqrt(squared / n);
  fit.amplitude = std::hypot(a, b);
  fit.phase = WrapPhase(std::atan2(-b, a) - omega * fit.centre);
  fit.offsetSigma = std::sqrt(s2 * inverse[2][2]);
  const double amp2 = fit.amplitude * fit.amplitude;
  if (amp2 == 0) {
    fit.amplitudeSigma = std::sqrt(s2 * (inverse[0][0] + inverse[1][1]) / 2);
    fit.phaseSigma = std::numbers::pi;
    fit.frequencySigma = 0;
    return;
  }
  // The amplitude and the phase at t = 0 as functions of the parameters.
  const double gAmp[4] = {a / fit.amplitude, b / fit.amplitude, 0, 0};
  const double gPhase[4] = {b / amp2, -a / amp2, 0, -fit.centre};
  double varAmp = 0, varPhase = 0;
  for (int i = 0; i < parameters; ++i) {
    for (int j = 0; j < parameters; ++j) {
      varAmp += gAmp[i] * inverse[i][j] * gAmp[j];
      varPhase += gPhase[i] * inverse[i][j] * gPhase[j];
    }
  }
  fit.amplitudeSigma = std::sqrt(s2 * varAmp);
  fit.phaseSigma = std::sqrt(s2 * varPhase);
  fit.frequencySigma =
      parameters == 4 ? std::sqrt(s2 * inverse[3][3]) / (2 * std::numbers::pi) : 0.0;
}

SineFit EmptyFit(std::span<const double> seconds) {
  SineFit fit{};
  fit.readings = static_cast<int>(seconds.size());
  if (!seconds.empty()) fit.centre = (seconds.front() + seconds.back()) / 2;
  return fit;
}

}  // namespace

double EstimateSineFrequency(std::span<const double> seconds, std::span<const double> values) {
  if (values.empty() || seconds.size() != values.size()) return 0;
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  const double middle = (*low + *high) / 2, hysteresis = (*high - *low) / 8;
  bool armed = false;
  std::vector<double> crossings;
  for (size_t i = 1; i < values.size(); ++i) {
    if (values[i] < middle - hysteresis) {
      armed = true;
    } else if (armed && values[i] >= middle) {
      const double share = (middle - values[i - 1]) / (values[i] - values[i - 1]);
      crossings.push_back(seconds[i - 1] + share * (seconds[i] - seconds[i - 1]));
      armed = false;
    }
  }
  if (crossings.size() < 2) return 0;
  // A gap in the readings hides crossings: the median spacing is a period
  // all the same, and says how many periods each spacing holds.
  std::vector<double> spacing(crossings.size() - 1);
  for (size_t i = 1; i < crossings.size(); ++i) spacing[i - 1] = crossings[i] - crossings[i - 1];
  const double period = Median(spacing);
  if (!(period > 0)) return 0;
  double periods = 0;
  for (double s : spacing) periods += std::max(1.0, std::round(s / period));
  return periods / (crossings.back() - crossings.front());
}

SineFit FitSine3(std::span<const double> seconds, std::span<const double> values,
                 double frequency) {
  SineFit fit = EmptyFit(seconds);
  if (seconds.size() < 4 || seconds.size() != values.size()) return fit;
  const double omega = 2 * std::numbers::pi * frequency;
  Normal normal;
  ClearNormal(normal, 3);
  for (size_t i = 0; i < seconds.size(); ++i) {
    const double angle = omega * (seconds[i] - fit.centre);
    const double row[3] = {std::cos(angle), std::sin(angle), 1};
    AddRow(normal, row, values[i]);
  }
  double x[kMaxColumns], inverse[kMaxColumns][kMaxColumns];
  if (!SolveNormal(normal, x, inverse)) return fit;
  fit.ok = true;
  fit.frequency = frequency;
  fit.cosTerm = x[0];
  fit.sinTerm = x[1];
  fit.offset = x[2];
  FinishFit(fit, seconds, values, inverse, 3);
  return fit;
}

SineFit FitSine4(std::span<const double> seconds, std::span<const double> values, double guess) {
  if (seconds.size() < 5 || seconds.size() != values.size()) return EmptyFit(seconds);
  SineFit fit = FitSine3(seconds, values, guess);
  if (!fit.ok) return fit;
  fit.ok = false;
  const double span = seconds.back() - seconds.front();
  double omega = 2 * std::numbers::pi * guess;
  double x[kMaxColumns], inverse[kMaxColumns][kMaxColumns];
  Normal normal;
  while (fit.steps < kSineFitMaxSteps) {
    ++fit.steps;
    ClearNormal(normal, 4);
    for (size_t i = 0; i < seconds.size(); ++i) {
      const double t = seconds[i] - fit.centre;
      const double c = std::cos(omega * t), s = std::sin(omega * t);
      const double row[4] = {c, s, 1, t * (fit.sinTerm * c - fit.cosTerm * s)};
      AddRow(normal, row, values[i]);
    }
    if (!SolveNormal(normal, x, inverse)) return fit;
    fit.cosTerm = x[0];
    fit.sinTerm = x[1];
    fit.offset = x[2];
    // A step that would turn the sine by more than a quarter turn across the
    // record is cut to that: far from the answer the linear model is wrong.
    const double most = std::numbers::pi / 2 / span;
    const double step = std::clamp(x[3], -most, most);
    omega += step;
    if (std::abs(step) * span <= kSineFitStopRadians) {
      fit.ok = true;
      break;
    }
  }
  fit.frequency = omega / (2 * std::numbers::pi);
  FinishFit(fit, seconds, values, inverse, 4);
  return fit;
}

double SineAt(const SineFit& fit, double seconds) {
  const double angle = 2 * std::numbers::pi * fit.frequency * (seconds - fit.centre);
  return fit.cosTerm * std::cos(angle) + fit.sinTerm * std::sin(angle) + fit.offset;
}

namespace {

// The row of the harmonic fit at one instant: 1, then the cosine and sine of
// each harmonic, by angle addition from the fundamental's.
void HarmonicRow(double angle, int harmonics, double* row) {
  const double c1 = std::cos(angle), s1 = std::sin(angle);
  double c = c1, s = s1;
  row[0] = 1;
  for (int k = 1; k <= harmonics; ++k) {
    row[2 * k - 1] = c;
    row[2 * k] = s;
    const double next = c * c1 - s * s1;
    s = s * c1 + c * s1;
    c = next;
  }
}

}  // namespace

HarmonicFit FitHarmonics(std::span<const double> seconds, std::span<const double> values,
                         double frequency, int harmonics) {
  HarmonicFit fit{};
  fit.harmonics = std::clamp(harmonics, 1, kMaxHarmonics);
  const int columns = 2 * fit.harmonics + 1;
  if (seconds.size() <= static_cast<size_t>(columns) || seconds.size() != values.size()) {
    return fit;
  }
  const double centre = (seconds.front() + seconds.back()) / 2;
  const double omega = 2 * std::numbers::pi * frequency;
  Normal normal;
  ClearNormal(normal, columns);
  double row[kMaxColumns];
  for (size_t i = 0; i < seconds.size(); ++i) {
    HarmonicRow(omega * (seconds[i] - centre), fit.harmonics, row);
    AddRow(normal, row, values[i]);
  }
  double x[kMaxColumns], inverse[kMaxColumns][kMaxColumns];
  if (!SolveNormal(normal, x, inverse)) return fit;
  double squared = 0;
  for (size_t i = 0; i < seconds.size(); ++i) {
    HarmonicRow(omega * (seconds[i] - centre), fit.harmonics, row);
    double model = 0;
    for (int j = 0; j < columns; ++j) model += x[j] * row[j];
    squared += (values[i] - model) * (values[i] - model);
  }
  const double n = static_cast<double>(seconds.size());
  const double s2 = squared / (n - columns);
  fit.ok = true;
  fit.offset = x[0];
  fit.residualRms = std::sqrt(squared / n);
  for (int k = 1; k <= fit.harmonics; ++k) {
    const int c = 2 * k - 1, s = 2 * k;
    const double amplitude = std::hypot(x[c], x[s]);
    fit.amplitude[k] = amplitude;
    double var = (inverse[c][c] + inverse[s][s]) / 2;
    if (amplitude > 0) {
      const double gc = x[c] / amplitude, gs = x[s] / amplitude;
      var = gc * gc * inverse[c][c] + 2 * gc * gs * inverse[c][s] + gs * gs * inverse[s][s];
    }
    fit.amplitudeSigma[k] = std::sqrt(s2 * var);
  }
  return fit;
}
