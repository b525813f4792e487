/*
 * Reduces start times to running figures without storing them: AddStart folds in each spacing, and
 * RateReached and SpacingStdDev read the result. ResetTiming must come before the first start.
 */
#include "capture/timing.h"

#include <cmath>

void ResetTiming(Timing& timing) {
  timing = Timing{};
}

void AddStart(Timing& t, int64_t ns) {
  if (t.starts == 0) {
    t.firstNs = ns;
  } else {
    int64_t gap = ns - t.lastNs;
    double n = static_cast<double>(t.starts);  // spacings so far, this one included
    double delta = static_cast<double>(gap) - t.meanNs;
    t.meanNs += delta / n;
    // One factor uses the old mean, the other the new: gaps 10 and 20 give 10 * 5 = 50.
    t.squaresNs += delta * (static_cast<double>(gap) - t.meanNs);
    if (gap > t.largestGapNs) t.largestGapNs = gap;
  }
  t.lastNs = ns;
  ++t.starts;
}

double RateReached(const Timing& t) {
  if (t.starts < 2 || t.lastNs == t.firstNs) return 0.0;
  return static_cast<double>(t.starts - 1) * 1e9 / static_cast<double>(t.lastNs - t.firstNs);
}

double SpacingStdDev(const Timing& t) {
  if (t.starts < 3) return 0.0;
  return std::sqrt(t.squaresNs / static_cast<double>(t.starts - 1)) / 1e9;
}
