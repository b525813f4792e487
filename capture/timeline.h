// The readings over time for the plot, in at most 1024 bins of equal
// numbers of readings. When the bins are full, neighbours merge two into
// one and each bin takes twice as many readings, so memory stays the same
// however long the capture runs.
#pragma once

#include <cstdint>

constexpr int kTimelineBins = 1024;

struct TimeBin {
  double start;      // seconds of its first reading
  double end;        // seconds of its last reading
  uint64_t count;    // completed readings
  uint64_t codeSum;  // of their codes
  uint32_t timeouts;
  uint64_t digitalOn;  // completed readings with the digital input on
  int minCode;
  int maxCode;
};

struct Timeline {
  TimeBin bins[kTimelineBins];
  int used;         // bins holding readings
  uint64_t perBin;  // readings a bin takes, a power of two
  uint64_t taken;   // readings added, time-outs included
};

void ResetTimeline(Timeline& timeline);

// Adds the next reading, taken `seconds` after the start: `code` 0 to
// 65535, or kNoCode for a time-out; `digitalOn` 0 or 1.
void AddToTimeline(Timeline& timeline, double seconds, int code, int digitalOn);
