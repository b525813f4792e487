#include "scope/periodic.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "characterise/sine_figures.h"
#include "characterise/sine_fit.h"

namespace {

// The fewest kept readings and crossings a fit is tried on.
constexpr int kFewestFitted = 16;
constexpr long long kFewestCrossings = 2;
// The periods between the first and the last crossing, as counted on every
// reading, and as the fit has them, may differ by less than this; more
// and the kept readings saw an alias.
constexpr double kMostPeriodsApart = 1.0;
// The most decimals a figure is given to.
constexpr int kMostDecimals = 9;

// Every other kept reading dropped; from now on one in twice as many kept.
void Thin(PeriodicReadings& r) {
  for (int i = 0; 2 * i < r.count; ++i) {
    r.seconds[i] = r.seconds[2 * i];
    r.volts[i] = r.volts[2 * i];
  }
  r.count = (r.count + 1) / 2;
  r.stride *= 2;
}

void CountCrossing(PeriodicReadings& r, double seconds, double volts) {
  if (volts < r.level - r.hysteresis) {
    r.armed = true;
    return;
  }
  if (!r.armed || volts <= r.level + r.hysteresis) return;
  r.armed = false;
  if (r.crossings == 0) r.firstCrossing = seconds;
  r.lastCrossing = seconds;
  ++r.crossings;
}

PeriodicFigures Verdict(SineVerdict verdict) {
  return PeriodicFigures{verdict, 0, 0, 0, 0};
}

// The decimals that show `sigma`'s first significant digit.
int DecimalsOf(double sigma) {
  if (!(sigma > 0) || !std::isfinite(sigma)) return kMostDecimals;
  int decimals = static_cast<int>(-std::floor(std::log10(sigma)));
  // Rounded, the digit may become 10: one decimal fewer then.
  if (std::round(sigma * std::pow(10.0, decimals)) >= 10) --decimals;
  if (decimals < 0) return 0;
  return decimals > kMostDecimals ? kMostDecimals : decimals;
}

}  // namespace

void StartPeriodic(PeriodicReadings& r, double level, double hysteresis) {
  r.count = 0;
  r.stride = 1;
  r.seen = 0;
  r.clipped = 0;
  r.level = level;
  r.hysteresis = hysteresis;
  r.armed = false;
  r.crossings = 0;
  r.firstCrossing = r.lastCrossing = 0;
}

double PeriodicHysteresis(double lowVolts, double highVolts) {
  return (highVolts - lowVolts) / 8.0;
}

void AddPeriodic(PeriodicReadings& r, double seconds, double volts, bool clipped) {
  r.clipped += clipped;
  if (r.hysteresis > 0) CountCrossing(r, seconds, volts);
  if (r.seen++ % r.stride != 0) return;
  if (r.count == kMostPeriodicReadings) {
    Thin(r);
    // The reading that was due at the old stride may not be at the new.
    if ((r.seen - 1) % r.stride != 0) return;
  }
  r.seconds[r.count] = seconds;
  r.volts[r.count] = volts;
  ++r.count;
}

PeriodicFigures FitPeriodic(const PeriodicReadings& r) {
  if (r.clipped > 0) return Verdict(SineVerdict::kClips);
  if (r.count < kFewestFitted || r.crossings < kFewestCrossings ||
      !(r.lastCrossing > r.firstCrossing))
    return Verdict(SineVerdict::kNoSine);
  double periods = static_cast<double>(r.crossings - 1);
  double counted = periods / (r.lastCrossing - r.firstCrossing);
  std::span<const double> seconds(r.seconds, r.count), volts(r.volts, r.count);
  SineFit fit = FitSine4(seconds, volts, counted);
  double span = r.seconds[r.count - 1] - r.seconds[0];
  double keptRate = span > 0 ? (r.count - 1) / span : 0.0;
  SineVerdict verdict = JudgeSineRecord(fit, 0, span, keptRate);
  if (verdict == SineVerdict::kJudged &&
      !(std::abs(fit.frequency * (r.lastCrossing - r.firstCrossing) - periods) < kMostPeriodsApart))
    verdict = SineVerdict::kNearHalfRate;
  if (verdict != SineVerdict::kJudged) return Verdict(verdict);
  return PeriodicFigures{verdict, fit.frequency, fit.frequencySigma, fit.amplitude,
                         fit.amplitudeSigma};
}

void FormatWithSigma(double value, double sigma, const char* unit, int width, char* out, int size) {
  int decimals = DecimalsOf(sigma);
  long long digit = std::llround(sigma * std::pow(10.0, decimals));
  int length = std::snprintf(out, size, "%.*f(%lld) %s", decimals, value, digit, unit);
  // Coarser, the uncertainty is under one of the last digit: said as 1.
  while (length > width && decimals > 0) {
    --decimals;
    length = std::snprintf(out, size, "%.*f(1) %s", decimals, value, unit);
  }
  if (length > width) std::snprintf(out, size, "%.0f %s", value, unit);
}
