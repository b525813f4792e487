#include "characterise/level_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586;
// A crossing placed between two readings further apart than this many
// typical spacings is left out: a gap between them hides where it lay.
constexpr double kCrossingGapSpacings = 4.0;
// Spacings the typical one is the median of.
constexpr size_t kSpacingSample = 1024;
// Two pieces of a sweep either side of a gap are one sweep when the line of
// the first passes this close to the middle of the second (codes).
constexpr double kJoinCodes = 64.0;

// Solves the symmetric system m x = v of `size` unknowns in place (x in v)
// by Gaussian elimination with partial pivoting; false when singular.
bool Solve(double m[4][4], double v[4], int size) {
  for (int col = 0; col < size; ++col) {
    int pivot = col;
    for (int row = col + 1; row < size; ++row)
      if (std::fabs(m[row][col]) > std::fabs(m[pivot][col])) pivot = row;
    if (!(std::fabs(m[pivot][col]) > 1e-300)) return false;
    std::swap(m[col], m[pivot]);
    std::swap(v[col], v[pivot]);
    for (int row = col + 1; row < size; ++row) {
      double f = m[row][col] / m[col][col];
      for (int k = col; k < size; ++k) m[row][k] -= f * m[col][k];
      v[row] -= f * v[col];
    }
  }
  for (int col = size - 1; col >= 0; --col) {
    for (int k = col + 1; k < size; ++k) v[col] -= m[col][k] * v[k];
    v[col] /= m[col][col];
    if (!std::isfinite(v[col])) return false;
  }
  return true;
}

void CodeRange(const int* codes, size_t n, int& low, int& high) {
  low = high = n ? codes[0] : 0;
  for (size_t i = 1; i < n; ++i) {
    low = std::min(low, codes[i]);
    high = std::max(high, codes[i]);
  }
}

double Median(std::vector<double>& values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// The median spacing of the first readings.
double TypicalSpacing(const double* seconds, size_t n) {
  std::vector<double> spacing;
  for (size_t i = 1; i < n && spacing.size() < kSpacingSample; ++i)
    spacing.push_back(seconds[i] - seconds[i - 1]);
  return spacing.empty() ? 0.0 : Median(spacing);
}

// The times of the upward crossings of the middle of the range.
std::vector<double> UpwardCrossings(const double* t, const int* c, size_t n) {
  std::vector<double> at;
  int low, high;
  CodeRange(c, n, low, high);
  double middle = (low + high) / 2.0, hysteresis = (high - low) / 8.0;
  double widest = kCrossingGapSpacings * TypicalSpacing(t, n);
  bool armed = n && c[0] < middle - hysteresis;
  double pending = NAN;
  for (size_t i = 1; i < n; ++i) {
    if (c[i] < middle - hysteresis) {
      armed = true;
      pending = NAN;
    }
    if (armed && c[i - 1] < middle && c[i] >= middle)
      pending = t[i] - t[i - 1] > widest
                    ? NAN
                    : t[i - 1] + (t[i] - t[i - 1]) * (middle - c[i - 1]) / (c[i] - c[i - 1]);
    if (armed && c[i] > middle + hysteresis) {
      if (!std::isnan(pending)) at.push_back(pending);
      armed = false;
      pending = NAN;
    }
  }
  return at;
}

struct Sine {
  double omega, a, b, c;  // a cos(omega tau) + b sin(omega tau) + c
  double centre;          // tau = t - centre
};

double SineAt(const Sine& s, double t) {
  double phase = s.omega * (t - s.centre);
  return s.a * std::cos(phase) + s.b * std::sin(phase) + s.c;
}

// One least-squares step over the readings inside [low, high]: the
// three-parameter fit at s.omega, or with `four` the Gauss-Newton step
// that moves omega too.
bool FitStep(const double* t, const int* codes, size_t n, int low, int high, bool four, Sine& s,
             double& step) {
  double m[4][4] = {}, v[4] = {};
  int size = four ? 4 : 3;
  for (size_t i = 0; i < n; ++i) {
    if (codes[i] < low || codes[i] > high) continue;
    double tau = t[i] - s.centre, cosine = std::cos(s.omega * tau), sine = std::sin(s.omega * tau);
    double col[4] = {cosine, sine, 1.0, tau * (s.b * cosine - s.a * sine)};
    for (int r = 0; r < size; ++r) {
      for (int k = r; k < size; ++k) m[r][k] += col[r] * col[k];
      v[r] += col[r] * codes[i];
    }
  }
  for (int r = 0; r < size; ++r)
    for (int k = 0; k < r; ++k) m[r][k] = m[k][r];
  if (!Solve(m, v, size)) return false;
  s.a = v[0];
  s.b = v[1];
  s.c = v[2];
  step = four ? v[3] : 0.0;
  s.omega += step;
  return true;
}

// The residuals' sigma from their median magnitude (1.4826 times it for
// Gaussian noise), which a few readings whose time was not their sample's
// do not move.
double RobustSigma(std::vector<double>& magnitudes) {
  return magnitudes.empty() ? 0.0 : 1.482602218505602 * Median(magnitudes);
}

}  // namespace

double CrossingFrequency(const double* seconds, const int* codes, size_t n) {
  std::vector<double> at = UpwardCrossings(seconds, codes, n);
  if (at.size() < 2) return 0.0;
  std::vector<double> intervals;
  for (size_t j = 1; j < at.size(); ++j) intervals.push_back(at[j] - at[j - 1]);
  double period = Median(intervals);
  // Each crossing's number of whole periods from the first, then the
  // least-squares line of time against that number.
  double k = 0.0, sk = 0.0, st = 0.0, skk = 0.0, skt = 0.0;
  for (size_t j = 0; j < at.size(); ++j) {
    if (j) k += std::max(1.0, std::round((at[j] - at[j - 1]) / period));
    double dt = at[j] - at[0];
    sk += k;
    st += dt;
    skk += k * k;
    skt += k * dt;
  }
  double count = static_cast<double>(at.size());
  double denominator = count * skk - sk * sk;
  if (!(denominator > 0.0)) return 0.0;
  double slope = (count * skt - sk * st) / denominator;
  return slope > 0.0 ? 1.0 / slope : 0.0;
}

SineLevels FitSineLevels(const double* seconds, const int* codes, size_t n, double* levels) {
  SineLevels fit{};
  double frequency = CrossingFrequency(seconds, codes, n);
  if (frequency <= 0.0) return fit;
  int low, high;
  CodeRange(codes, n, low, high);
  low += kClipMarginCodes;
  high -= kClipMarginCodes;
  Sine s{kTwoPi * frequency, 0.0, 0.0, 0.0, (seconds[0] + seconds[n - 1]) / 2.0};
  double halfSpan = (seconds[n - 1] - seconds[0]) / 2.0, step = 0.0;
  if (!FitStep(seconds, codes, n, low, high, false, s, step)) return fit;
  bool converged = false;
  while (!converged && fit.steps < kMaxFitSteps) {
    if (!FitStep(seconds, codes, n, low, high, true, s, step)) return fit;
    ++fit.steps;
    converged = std::fabs(step) * halfSpan < kFitStopRadians;
  }
  if (!converged || !(s.omega > 0.0)) return fit;
  std::vector<double> residuals;
  for (size_t i = 0; i < n; ++i) {
    levels[i] = SineAt(s, seconds[i]);
    if (codes[i] >= low && codes[i] <= high) residuals.push_back(std::fabs(codes[i] - levels[i]));
  }
  fit.fitted = residuals.size();
  fit.ok = fit.fitted > 0;
  fit.frequency = s.omega / kTwoPi;
  fit.amplitude = std::hypot(s.a, s.b);
  fit.offset = s.c;
  fit.residualSigma = RobustSigma(residuals);
  return fit;
}

namespace {

struct Sweep {
  size_t begin, end;  // readings [begin, end)
  double centre;      // seconds
  double slope;       // codes a second
  double offset;      // codes at the centre
};

double LineAt(const Sweep& s, double t) {
  return s.offset + s.slope * (t - s.centre);
}

// The least-squares line through the readings [begin, end).
Sweep FitSweep(const double* t, const int* c, size_t begin, size_t end) {
  double count = static_cast<double>(end - begin), sum = 0.0;
  for (size_t i = begin; i < end; ++i) sum += t[i];
  Sweep s{begin, end, sum / count, 0.0, 0.0};
  double sy = 0.0, sxy = 0.0, sxx = 0.0;
  for (size_t i = begin; i < end; ++i) {
    double x = t[i] - s.centre;
    sy += c[i];
    sxy += x * c[i];
    sxx += x * x;
  }
  s.slope = sxx > 0.0 ? sxy / sxx : 0.0;
  s.offset = sy / count;
  return s;
}

// The end of the run of readings from `i` within [inLow, inHigh] with no
// gap wider than `widest` between two of them.
size_t RunEnd(const double* t, const int* c, size_t n, size_t i, double inLow, double inHigh,
              double widest) {
  ++i;
  while (i < n && c[i] >= inLow && c[i] <= inHigh && t[i] - t[i - 1] <= widest) ++i;
  return i;
}

// True when `later` carries on the line of `earlier` across the gap
// between them: the same way, and where the line says at the middle of
// `later` (not at its first reading, whose time may be from before the gap).
bool CarriesOn(const Sweep& earlier, const Sweep& later) {
  return (earlier.slope > 0.0) == (later.slope > 0.0) &&
         std::fabs(LineAt(earlier, later.centre) - later.offset) < kJoinCodes;
}

// The runs of readings within the middle of the range, split at gaps and
// joined again where a line runs on across a gap, that count as sweeps.
std::vector<Sweep> FindSweeps(const double* t, const int* c, size_t n) {
  std::vector<Sweep> pieces, sweeps;
  int low, high;
  CodeRange(c, n, low, high);
  double range = high - low, inLow = low + range / 8.0, inHigh = high - range / 8.0;
  double widest = kCrossingGapSpacings * TypicalSpacing(t, n);
  for (size_t i = 0; i < n;) {
    if (c[i] < inLow || c[i] > inHigh) {
      ++i;
      continue;
    }
    size_t end = RunEnd(t, c, n, i, inLow, inHigh, widest);
    if (end - i >= static_cast<size_t>(kMinSweepReadings)) {
      Sweep piece = FitSweep(t, c, i, end);
      if (!pieces.empty() && pieces.back().end <= i && CarriesOn(pieces.back(), piece))
        pieces.back() = FitSweep(t, c, pieces.back().begin, end);
      else
        pieces.push_back(piece);
    }
    i = end;
  }
  for (const Sweep& s : pieces) {
    int runLow = c[s.begin], runHigh = c[s.begin];
    for (size_t i = s.begin; i < s.end; ++i) {
      runLow = std::min(runLow, c[i]);
      runHigh = std::max(runHigh, c[i]);
    }
    if (runHigh - runLow >= range / 2.0) sweeps.push_back(s);
  }
  return sweeps;
}

// What the lines leave of the readings of the sweeps, as magnitudes.
std::vector<double> SweepResiduals(const double* t, const int* c,
                                   const std::vector<Sweep>& sweeps) {
  std::vector<double> magnitudes;
  for (const Sweep& s : sweeps)
    for (size_t i = s.begin; i < s.end; ++i)
      magnitudes.push_back(std::fabs(c[i] - LineAt(s, t[i])));
  return magnitudes;
}

}  // namespace

SweepLevels FitSweepLevels(const double* seconds, const int* codes, size_t n, double* levels) {
  SweepLevels fit{};
  std::vector<Sweep> sweeps = FindSweeps(seconds, codes, n);
  std::vector<double> residuals = SweepResiduals(seconds, codes, sweeps);
  for (size_t i = 0; i < n; ++i) levels[i] = NAN;
  for (size_t j = 0; j < sweeps.size(); ++j) {
    const Sweep& s = sweeps[j];
    for (size_t i = s.begin; i < s.end; ++i) levels[i] = LineAt(s, seconds[i]);
    fit.levelled += s.end - s.begin;
    if (j + 1 == sweeps.size()) break;
    const Sweep& next = sweeps[j + 1];
    bool top = s.slope > 0.0 && next.slope < 0.0, bottom = s.slope < 0.0 && next.slope > 0.0;
    if (!top && !bottom) continue;
    for (size_t i = s.end; i < next.begin; ++i) {
      double mine = LineAt(s, seconds[i]), theirs = LineAt(next, seconds[i]);
      levels[i] = top ? std::min(mine, theirs) : std::max(mine, theirs);
    }
    fit.levelled += next.begin - s.end;
  }
  fit.sweeps = static_cast<int>(sweeps.size());
  fit.ok = fit.sweeps > 0;
  fit.residualSigma = RobustSigma(residuals);
  return fit;
}
