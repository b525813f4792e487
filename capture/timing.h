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
  uint64_t missed;           // paced: grid points at which no reading could start
  int64_t longestReadingNs;  // the longest from a reading's start to its end
};

// The grid of a paced run: one point every period from the run's start.
// The period in nanoseconds of `rate` readings a second; 0 unpaced.
int64_t PeriodNs(double rate);

// The grid point a reading that started `ns` after the run's start took:
// the last one at or before its start.
uint64_t GridPoint(int64_t ns, int64_t periodNs);

// The missed deadlines of a paced run: grid points up to the last
// reading's at which no reading started. The one count, whether the run is
// read live or from its file. 0 unpaced.
uint64_t MissedDeadlines(const Timing& timing, int64_t periodNs);

void ResetTiming(Timing& timing);

// One more reading started `ns` after the run's start. Allocates nothing.
void AddStart(Timing& timing, int64_t ns);

// The reading that started at `startNs` ended at `endNs` (kept for the
// longest). Allocates nothing.
void AddEnd(Timing& timing, int64_t startNs, int64_t endNs);

// Readings a second between the first start and the last; 0 below two.
double RateReached(const Timing& timing);

// The spacing's standard deviation (population form), in seconds; 0 below
// three readings.
double SpacingStdDev(const Timing& timing);
