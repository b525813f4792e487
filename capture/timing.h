// When the readings of a run started: the rate reached, the spacing's mean,
// standard deviation and largest gap, and the deadlines a paced run missed.
// Kept from the start times alone, so that a run read back from its file
// gives the same figures.
#pragma once

#include <cstdint>

struct Timing {
  uint64_t starts;   // readings started
  int64_t firstNs;   // start of the first, since the run's start
  int64_t lastNs;    // start of the last
  double meanNs;     // of the spacing between consecutive starts (Welford)
  double squaresNs;  // sum of squared deviations of the spacing
  int64_t largestGapNs;
  uint64_t missed;  // paced: grid points at which no reading could start
};

void ResetTiming(Timing& timing);

// One more reading started `ns` after the run's start. Allocates nothing.
void AddStart(Timing& timing, int64_t ns);

// Readings a second between the first start and the last; 0 below two.
double RateReached(const Timing& timing);

// The spacing's standard deviation (population form), in seconds; 0 below
// three readings.
double SpacingStdDev(const Timing& timing);
