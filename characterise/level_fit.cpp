#include "characterise/level_fit.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "characterise/median.h"
#include "characterise/sine_fit.h"

namespace {

// A spacing wider than this many typical ones is a gap: a sweep's run is
// split there, since a turn may lie hidden in it.
constexpr double kGapSpacings = 4.0;
// Spacings the typical one is the median of.
constexpr size_t kSpacingSample = 1024;
// Two pieces of a sweep either side of a gap are one sweep when the line of
// the first passes this close to the middle of the second (codes).
constexpr double kJoinCodes = 64.0;

void CodeRange(const int* codes, size_t n, int& low, int& high) {
  low = high = n ? codes[0] : 0;
  for (size_t i = 1; i < n; ++i) {
    low = std::min(low, codes[i]);
    high = std::max(high, codes[i]);
  }
}

// The median spacing of the first readings.
double TypicalSpacing(const double* seconds, size_t n) {
  std::vector<double> spacing;
  for (size_t i = 1; i < n && spacing.size() < kSpacingSample; ++i)
    spacing.push_back(seconds[i] - seconds[i - 1]);
  return Median(std::move(spacing));
}

// The residuals' sigma from their median magnitude (1.4826 times it for
// Gaussian noise), which a few readings whose time was not their sample's
// do not move.
double RobustSigma(std::vector<double>& magnitudes) {
  return 1.482602218505602 * Median(std::move(magnitudes));
}

}  // namespace

SineLevels FitSineLevels(const double* seconds, const int* codes, size_t n, double* levels) {
  SineLevels fit{};
  int low, high;
  CodeRange(codes, n, low, high);
  low += kClipMarginCodes;
  high -= kClipMarginCodes;
  size_t inside = 0;
  for (size_t i = 0; i < n; ++i) inside += codes[i] >= low && codes[i] <= high;
  // Every stride-th reading inside: enough for levels far better known
  // than a code, in a fraction of the memory.
  size_t stride = inside > kMostFitted ? (inside + kMostFitted - 1) / kMostFitted : 1, seen = 0;
  std::vector<double> t, v;
  t.reserve(inside / stride + 1);
  v.reserve(inside / stride + 1);
  for (size_t i = 0; i < n; ++i) {
    if (codes[i] < low || codes[i] > high || seen++ % stride) continue;
    t.push_back(seconds[i]);
    v.push_back(codes[i]);
  }
  double guess = EstimateSineFrequency(t, v);
  if (!(guess > 0.0)) return fit;
  SineFit sine = FitSine4(t, v, guess);
  if (!sine.ok) return fit;
  std::vector<double> residuals;
  residuals.reserve(inside);
  for (size_t i = 0; i < n; ++i) {
    levels[i] = SineAt(sine, seconds[i]);
    if (codes[i] >= low && codes[i] <= high) residuals.push_back(std::fabs(codes[i] - levels[i]));
  }
  fit.ok = true;
  fit.fitted = t.size();
  fit.steps = sine.steps;
  fit.frequency = sine.frequency;
  fit.amplitude = sine.amplitude;
  fit.offset = sine.offset;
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
  double widest = kGapSpacings * TypicalSpacing(t, n);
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
