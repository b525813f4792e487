// The monotonic clock, read and slept on the one way every folder does it.
#pragma once

#include <ctime>

inline constexpr long long kMillisecond = 1'000'000;  // in nanoseconds

// Nanoseconds on CLOCK_MONOTONIC since an arbitrary start. On x86-64 Linux
// the vDSO serves it with no system call; async-signal-safe.
inline long long MonotonicNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// How close to its time a wait stops sleeping and watches the clock: a
// sleeper wakes some tens of microseconds late (the kernel's timer slack),
// a watcher on time.
inline constexpr long long kWatchedLastNs = 200'000;

// Waits on the monotonic clock towards `untilNs`: asleep in the kernel for
// at most `sliceNs`, and watching the clock for the last kWatchedLastNs, so
// that it returns on time. Returns at once when the time has come, and
// early when a slice has passed or a signal handler ran (the caller looks
// at what the handler set and waits again).
inline void SleepTowards(long long untilNs, long long sliceNs) {
  long long now = MonotonicNanoseconds();
  long long wake = untilNs - kWatchedLastNs;
  if (wake > now + sliceNs) wake = now + sliceNs;
  if (wake > now) {
    timespec at{static_cast<time_t>(wake / 1'000'000'000LL),
                static_cast<long>(wake % 1'000'000'000LL)};
    if (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) return;
    if (wake < untilNs - kWatchedLastNs) return;
  }
  while (MonotonicNanoseconds() < untilNs) {
  }
}
