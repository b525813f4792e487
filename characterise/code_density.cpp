#include "characterise/code_density.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kSqrtPi = 1.7724538509055159;
// The smoothed count of levels is kept on a grid this fine (codes).
constexpr int kGridPerCode = 16;
// The smoothing's Gaussian is cut off at this many sigmas.
constexpr double kSmoothingReach = 5.0;

// The count of levels below each edge of a fine grid, smoothed by a
// Gaussian of `sigma` codes: the count of readings the converter would put
// below a transition at that edge under noise of that sigma, which no
// longer depends on where between two readings' levels the edge falls.
struct LevelCounts {
  double from;  // the first edge, codes
  std::vector<double> below;
};

LevelCounts SmoothedCounts(const int* codes, const double* levels, size_t n, double low,
                           double high, double sigma) {
  int reach = static_cast<int>(std::ceil(kSmoothingReach * sigma * kGridPerCode));
  LevelCounts c{low - reach / static_cast<double>(kGridPerCode) - 1.0, {}};
  size_t edges = static_cast<size_t>((high - c.from) * kGridPerCode) + 2 * reach + 4;
  // raw[j]: the levels below edge j, from the levels in each bin.
  std::vector<double> raw(edges + 1, 0.0);
  for (size_t i = 0; i < n; ++i) {
    if (std::isnan(levels[i]) || codes[i] == kNoCode) continue;
    double at = std::ceil((levels[i] - c.from) * kGridPerCode);
    raw[static_cast<size_t>(std::clamp(at, 0.0, static_cast<double>(edges)))] += 1.0;
  }
  for (size_t j = 1; j <= edges; ++j) raw[j] += raw[j - 1];
  std::vector<double> weight(2 * reach + 1);
  double total = 0.0;
  for (int m = -reach; m <= reach; ++m) {
    double z = m / (sigma * kGridPerCode);
    total += weight[m + reach] = std::exp(-0.5 * z * z);
  }
  c.from += reach / static_cast<double>(kGridPerCode);
  c.below.assign(edges - 2 * reach, 0.0);
  for (size_t j = 0; j < c.below.size(); ++j) {
    double sum = 0.0;
    for (int m = 0; m <= 2 * reach; ++m) sum += weight[m] * raw[j + m];
    c.below[j] = sum / total;
  }
  return c;
}

// The count of levels below `level`, between the grid's edges.
double CountBelow(const LevelCounts& c, double level) {
  double at = (level - c.from) * kGridPerCode;
  if (at <= 0.0) return c.below.front();
  size_t j = static_cast<size_t>(at);
  if (j + 1 >= c.below.size()) return c.below.back();
  return c.below[j] + (at - j) * (c.below[j + 1] - c.below[j]);
}

// The level below which `count` levels lie, walking up from edge `j`.
double LevelWithBelow(const LevelCounts& c, double count, size_t& j) {
  while (j + 1 < c.below.size() && c.below[j + 1] < count) ++j;
  double step = c.below[j + 1] - c.below[j];
  double share = step > 0.0 ? (count - c.below[j]) / step : 0.0;
  return c.from + (j + std::clamp(share, 0.0, 1.0)) / kGridPerCode;
}

// The transition of every code from first to last + 1: the level below
// which as many (smoothed) levels lie as codes below it.
void Transitions(const LevelCounts& c, CodeDensity& d) {
  uint64_t below = 0;
  for (int code = 0; code < d.firstCode; ++code) below += d.hits[code];
  size_t j = 0;
  for (int code = d.firstCode; code <= d.lastCode + 1; ++code) {
    d.transition[code] = LevelWithBelow(c, static_cast<double>(below), j);
    if (code <= d.lastCode) below += d.hits[code];
  }
}

void Differential(const LevelCounts& c, double noiseCodes, CodeDensity& d) {
  // The count below a transition varies by about the readings within the
  // noise of it: n sigma / sqrt(pi) for Gaussian noise, n at least.
  double dither = std::max(1.0, noiseCodes / kSqrtPi);
  for (int code = d.firstCode; code <= d.lastCode; ++code) {
    double width = d.transition[code + 1] - d.transition[code];
    double centre = (d.transition[code] + d.transition[code + 1]) / 2.0;
    double expected = std::max(
        1.0, CountBelow(c, centre + d.meanWidth / 2.0) - CountBelow(c, centre - d.meanWidth / 2.0));
    d.dnl[code] = width / d.meanWidth - 1.0;
    d.dnlSigma[code] = 1.0 / std::sqrt(expected);
    d.inlSigma[code] = std::sqrt(dither / expected);
    d.largestDnlSigma = std::max(d.largestDnlSigma, d.dnlSigma[code]);
    d.missing += d.hits[code] == 0;
  }
  d.inlSigma[d.lastCode + 1] = d.inlSigma[d.lastCode];
}

// The INL at each transition: from the line through the end transitions,
// and from the least-squares line through them all.
void Integral(CodeDensity& d) {
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int count = d.lastCode + 2 - d.firstCode;
  for (int code = d.firstCode; code <= d.lastCode + 1; ++code) {
    double x = code - d.firstCode, y = d.transition[code] - d.transition[d.firstCode];
    d.inlEndPoint[code] = y / d.meanWidth - x;
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
  double offset = (sy - slope * sx) / count;
  for (int code = d.firstCode; code <= d.lastCode + 1; ++code) {
    double x = code - d.firstCode, y = d.transition[code] - d.transition[d.firstCode];
    d.inlBestFit[code] = (y - offset - slope * x) / slope;
  }
}

int Worst(const double* values, int first, int last) {
  int worst = first;
  for (int code = first; code <= last; ++code)
    if (std::fabs(values[code]) > std::fabs(values[worst])) worst = code;
  return worst;
}

}  // namespace

bool AnalyseCodeDensity(const int* codes, const double* levels, size_t n, double noiseCodes,
                        CodeDensity& d) {
  std::memset(&d, 0, sizeof d);
  int low = kCodes, high = -1;
  for (size_t i = 0; i < n; ++i) {
    if (std::isnan(levels[i]) || codes[i] == kNoCode) continue;
    ++d.hits[codes[i]];
    ++d.readings;
    low = std::min(low, codes[i]);
    high = std::max(high, codes[i]);
  }
  if (high - low < 4) return false;
  d.firstCode = low + 1;
  d.lastCode = high - 1;
  double smoothing = std::clamp(noiseCodes, kLeastSmoothingCodes, kMostSmoothingCodes);
  LevelCounts counts = SmoothedCounts(codes, levels, n, low - 1.0, high + 1.0, smoothing);
  Transitions(counts, d);
  d.meanWidth =
      (d.transition[d.lastCode + 1] - d.transition[d.firstCode]) / (d.lastCode + 1 - d.firstCode);
  if (!(d.meanWidth > 0.0)) return false;
  Differential(counts, noiseCodes, d);
  Integral(d);
  d.worstDnlCode = Worst(d.dnl, d.firstCode, d.lastCode);
  d.worstInlEndPointCode = Worst(d.inlEndPoint, d.firstCode, d.lastCode + 1);
  d.worstInlBestFitCode = Worst(d.inlBestFit, d.firstCode, d.lastCode + 1);
  return true;
}

bool IsWideCode(const CodeDensity& d, int code) {
  return d.dnl[code] - kWideSigmas * d.dnlSigma[code] > kWideDnl;
}

uint64_t ReadingsForDnlSigma(const CodeDensity& d, double sigma) {
  double ratio = d.largestDnlSigma / sigma;
  return static_cast<uint64_t>(std::ceil(static_cast<double>(d.readings) * ratio * ratio));
}
