// The command line of "capture", read with getopt_long.
#pragma once

#include <cstddef>
#include <cstdint>

#include "capture/limits.h"

constexpr int kMaxLimits = 32;
constexpr uint64_t kDefaultReadings = 1000;

struct CaptureOptions {
  uint64_t readings = kDefaultReadings;
  double seconds = 0.0;  // above 0: capture for this long instead of a count
  int channel = -1;      // -1: the settings' own
  int subChannel = -1;
  int averaging = -1;
  uint32_t base = 0;  // 0: the settings' own
  const char* output = nullptr;
  const char* plot = nullptr;
  Limit limits[kMaxLimits];
  int limitCount = 0;
  bool quiet = false;
  bool floatingBus = false;  // q47-sim's empty addresses read 0xFF
  bool help = false;
};

// Fills `options` from argv[1..argc-1] (argv[0] is "capture"). False on a
// bad option or value, with a one-line message naming it in `error`.
// Touches nothing else.
bool ParseCaptureOptions(int argc, char** argv, CaptureOptions& options, char* error,
                         size_t errorSize);

// The text --help prints, for `program` ("q47" or "q47-sim").
void CaptureUsage(const char* program, char* text, size_t size);
