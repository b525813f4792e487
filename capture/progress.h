// The progress bar on standard error while a capture runs, redrawn in
// place at most ten times a second.
#pragma once

#include <cstdint>

struct Progress {
  bool shown;         // off: every call does nothing
  uint64_t readings;  // the count to reach, or 0 when the capture is timed
  double seconds;     // the time to run, when timed
  int64_t lastDrawNs;
};

void StartProgress(Progress& progress, bool shown, uint64_t readings, double seconds);

// Redraws the bar when 100 ms have passed since the last time: readings
// taken, their rate and the time left. No allocation; a write only then.
void UpdateProgress(Progress& progress, uint64_t taken, int64_t elapsedNs);

// Erases the bar, leaving the cursor at the start of its line.
void EndProgress(Progress& progress);
