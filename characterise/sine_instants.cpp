/*
 * Puts a reading's value at one instant and flags interrupted readings, counting averaging below 1
 * as one conversion.
 */
#include "characterise/sine_instants.h"

#include <algorithm>

double ConversionInstant(double previousEnd, double start, double end, int averaging) {
  const double n = std::max(averaging, 1);
  const double step = (end - start) / n;
  // k = 1 ... n - 1 sums to n (n - 1) / 2.
  return (previousEnd + (n - 1) * start + step * n * (n - 1) / 2) / n;
}

bool WasInterrupted(double duration, double medianDuration, int averaging) {
  return duration >= medianDuration * (1 + kInterruptedConversions / std::max(averaging, 1));
}
