// The monotonic clock, read the one way every folder reads it.
#pragma once

#include <ctime>

// Nanoseconds on CLOCK_MONOTONIC since an arbitrary start. On x86-64 Linux
// the vDSO serves it with no system call; async-signal-safe.
inline long long MonotonicNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}
