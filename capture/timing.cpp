/*
 * Keeps running statistics of reading starts without storing the times. ResetTiming comes first,
 * then AddStart in time order; the other functions derive their figures from those totals.
 * MissedDeadlines returns its count without storing it.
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
    // Gaps of 10 and 14 move the mean from 10 to 12 and add 4 * 2 = 8 to the squares. One factor
    // uses the old mean and the other the new, so the order matters.
    double delta = static_cast<double>(gap) - t.meanNs;
    t.meanNs += delta / n;
    t.squaresNs += delta * (static_cast<double>(gap) - t.meanNs);
    if (gap > t.largestGapNs) t.largestGapNs = gap;
  }
  t.lastNs = ns;
  ++t.starts;
}

void AddEnd(Timing& t, int64_t startNs, int64_t endNs) {
  if (endNs - startNs > t.longestReadingNs) t.longestReadingNs = endNs - startNs;
}

int64_t PeriodNs(double rate) {
  // Written as a negation so that NaN counts as unpaced too.
  if (!(rate > 0.0)) return 0;
  int64_t period = static_cast<int64_t>(std::llround(1e9 / rate));
  // A rate above 2e9 rounds to 0; at least 1 keeps GridPoint from dividing by zero.
  return period > 0 ? period : 1;
}

uint64_t GridPoint(int64_t ns, int64_t periodNs) {
  return ns > 0 ? static_cast<uint64_t>(ns / periodNs) : 0;
}

uint64_t MissedDeadlines(const Timing& t, int64_t periodNs) {
  if (periodNs <= 0 || t.starts == 0) return 0;
  // Point 0 counts as well: a period of 10 and a last start at 45 make 5 points, so 4 starts leave
  // 1 missed.
  uint64_t points = GridPoint(t.lastNs, periodNs) + 1;
  return points > t.starts ? points - t.starts : 0;
}

double RateReached(const Timing& t) {
  if (t.starts < 2 || t.lastNs == t.firstNs) return 0.0;
  return static_cast<double>(t.starts - 1) * 1e9 / static_cast<double>(t.lastNs - t.firstNs);
}

double SpacingStdDev(const Timing& t) {
  if (t.starts < 3) return 0.0;
  return std::sqrt(t.squaresNs / static_cast<double>(t.starts - 1)) / 1e9;
}
