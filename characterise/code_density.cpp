#include "characterise/code_density.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Where a transition lies, in units of the signal's span, when a share `p`
// of the readings falls below it: the inverse of the signal's distribution.
double Transition(TestSignal signal, double p) {
  return signal == TestSignal::kSine ? -std::cos(kPi * p) : p;
}

// Fills dnl with the widths (in units of the signal) of the judged codes;
// returns their sum.
double Widths(const CaptureStats& stats, TestSignal signal, CodeDensity& d) {
  double n = static_cast<double>(stats.readings);
  uint64_t below = stats.histogram[d.firstCode - 1];
  double lower = Transition(signal, static_cast<double>(below) / n);
  double first = lower;
  for (int code = d.firstCode; code <= d.lastCode; ++code) {
    below += stats.histogram[code];
    double upper = Transition(signal, static_cast<double>(below) / n);
    d.dnl[code] = upper - lower;
    lower = upper;
  }
  return lower - first;
}

// The amplitude and centre from the widths' total and the lowest transition.
void EstimateSignal(const CaptureStats& stats, TestSignal signal, double span, CodeDensity& d) {
  int judged = d.lastCode - d.firstCode + 1;
  double lowShare =
      static_cast<double>(stats.histogram[d.firstCode - 1]) / static_cast<double>(stats.readings);
  // The signal runs over 2 units (sine, -1 to 1) or 1 (ramp, 0 to 1).
  double perUnit = judged / span;
  double lowEdge = d.firstCode - 0.5;  // the first judged code's lower edge
  if (signal == TestSignal::kSine) {
    d.amplitude = perUnit;
    d.offset = lowEdge - perUnit * Transition(signal, lowShare);
  } else {
    d.amplitude = perUnit / 2.0;
    d.offset = lowEdge - perUnit * lowShare + d.amplitude;
  }
}

// The end-point INL as the running sum of DNL, and the best-fit INL as what
// is left of it after its least-squares line.
void Integrate(CodeDensity& d) {
  double sum = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  int count = d.lastCode - d.firstCode + 1;
  for (int code = d.firstCode; code <= d.lastCode; ++code) {
    sum += d.dnl[code];
    d.inlEndPoint[code] = sum;
    double x = code - d.firstCode;
    sx += x;
    sy += sum;
    sxx += x * x;
    sxy += x * sum;
  }
  double denominator = count * sxx - sx * sx;
  double slope = denominator > 0 ? (count * sxy - sx * sy) / denominator : 0.0;
  double offset = (sy - slope * sx) / count;
  for (int code = d.firstCode; code <= d.lastCode; ++code)
    d.inlBestFit[code] = d.inlEndPoint[code] - (offset + slope * (code - d.firstCode));
}

int Worst(const double* values, int first, int last) {
  int worst = first;
  for (int code = first; code <= last; ++code)
    if (std::fabs(values[code]) > std::fabs(values[worst])) worst = code;
  return worst;
}

}  // namespace

bool AnalyseCodeDensity(const CaptureStats& stats, TestSignal signal, CodeDensity& d) {
  std::memset(&d, 0, sizeof d);
  if (stats.readings == 0 || stats.maxCode - stats.minCode < 2) return false;
  d.firstCode = stats.minCode + 1;
  d.lastCode = stats.maxCode - 1;
  d.readings = stats.readings;
  int judged = d.lastCode - d.firstCode + 1;
  double span = Widths(stats, signal, d);
  EstimateSignal(stats, signal, span, d);
  double meanWidth = span / judged;
  uint64_t hits = 0;
  for (int code = d.firstCode; code <= d.lastCode; ++code) {
    d.dnl[code] = d.dnl[code] / meanWidth - 1.0;
    hits += stats.histogram[code];
    if (stats.histogram[code] == 0) ++d.missing;
  }
  d.meanHits = static_cast<double>(hits) / judged;
  Integrate(d);
  d.worstDnlCode = Worst(d.dnl, d.firstCode, d.lastCode);
  d.worstInlEndPointCode = Worst(d.inlEndPoint, d.firstCode, d.lastCode);
  d.worstInlBestFitCode = Worst(d.inlBestFit, d.firstCode, d.lastCode);
  return true;
}
