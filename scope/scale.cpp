#include "scope/scale.h"

#include <cmath>
#include <cstdio>

namespace {

// The order must stay ascending: FitScale takes the first step that fits, and AutoScale compares
// positions in this table.
constexpr double kSteps[] = {0.0001, 0.0002, 0.0005, 0.001, 0.002, 0.005, 0.01, 0.02,
                             0.05,   0.1,    0.2,    0.5,   1.0,   2.0,   5.0};
constexpr int kStepCount = sizeof kSteps / sizeof kSteps[0];
// Rounding in the divisions below: a quotient this near a whole number is it.
constexpr double kSlack = 1e-9;
constexpr int kRowsPerStep = 4;

// The match is relative to the step's size; a step outside the table, such as the 0 of an unset
// scale, gives -1.
int StepIndex(double step) {
  for (int i = 0; i < kStepCount; ++i) {
    if (std::fabs(kSteps[i] - step) < kSteps[i] * kSlack) return i;
  }
  return -1;
}

// The scale of one step size that holds the readings: the centre the step
// nearest their middle, the steps as many as the farther end needs.
VerticalScale ScaleOfStep(double step, double low, double high) {
  double centre = std::round((low + high) / 2.0 / step) * step;
  double reach = std::fmax(high - centre, centre - low) / step;
  // Without the slack, a reach of 4 that division turned into 4.0000000001 would cost a fifth
  // step. At least one step is kept, so readings without any span still get a scale of some
  // height.
  int steps = static_cast<int>(std::ceil(reach - kSlack));
  return VerticalScale{centre, step, steps < 1 ? 1 : steps};
}

}  // namespace

int MaxScaleSteps(int rows) {
  int steps = rows / kRowsPerStep;
  return steps < 1 ? 1 : steps;
}

VerticalScale FitScale(double low, double high, int maxSteps) {
  VerticalScale scale{};
  for (double step : kSteps) {
    scale = ScaleOfStep(step, low, high);
    if (scale.steps <= maxSteps) return scale;
  }
  // No step was coarse enough, so the last one tried stands, with more than `maxSteps` steps.
  return scale;
}

bool ScaleHolds(const VerticalScale& scale, double low, double high) {
  if (scale.step <= 0.0) return false;
  double reach = scale.steps * scale.step * (1.0 + kSlack);
  return low >= scale.centre - reach && high <= scale.centre + reach;
}

VerticalScale AutoScale(const VerticalScale& current, double low, double high, int maxSteps) {
  VerticalScale fitted = FitScale(low, high, maxSteps);
  if (!ScaleHolds(current, low, high) || current.steps > maxSteps) return fitted;
  int now = StepIndex(current.step);
  // From a step of 0.0005, a fit of 0.0002 is one place finer and keeps the current scale; 0.0001
  // is two places finer and replaces it.
  return now < 0 || StepIndex(fitted.step) <= now - 2 ? fitted : current;
}

int DotOfVolts(const VerticalScale& scale, double volts, int rows, int dotsPerRow) {
  double half = scale.steps * scale.step;
  double top = scale.centre + half;
  // Each tick on the same dot of its row, the one just above the row's
  // middle, so a tick a whole number of dots from the next is never on the
  // edge between two rows.
  double middle = (dotsPerRow - 1) / 2;
  double span = static_cast<double>(rows - 1) * dotsPerRow;
  double at = std::round(middle + (top - volts) / (2.0 * half) * span);
  int dots = rows * dotsPerRow;
  if (!(at > 0.0)) return 0;  // NaN too
  if (at > dots - 1) return dots - 1;
  return static_cast<int>(at);
}

int FormatTick(const VerticalScale& scale, double volts, char* out, std::size_t size) {
  bool inVolts = scale.step >= 0.1 * (1.0 - kSlack);
  double step = inVolts ? scale.step : scale.step * 1000.0;
  double value = inVolts ? volts : volts * 1000.0;
  int decimals = step >= 1.0 - kSlack ? 0 : 1;
  double unit = decimals ? 0.1 : 1.0;
  // Rounded here and not left to snprintf, so that a tiny negative value becomes a zero whose sign
  // the next line can drop.
  value = std::round(value / unit) * unit;
  if (value == 0.0) value = 0.0;  // no "-0"
  int length = std::snprintf(out, size, "%.*f %s", decimals, value, inVolts ? "V" : "mV");
  return length < 0 ? 0 : length;
}
