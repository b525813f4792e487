// The counters that the preloaded run_count library keeps in its file, one
// 64-bit word each, in this order, followed by the record of the digital
// input's state field.
#pragma once

#include <cstdint>

enum RunCounter {
  kRunMalloc,
  kRunCalloc,
  kRunRealloc,
  kRunAligned,
  kRunFree,
  kRunConversions,    // the simulated board's conversions: its counter points here
  kRunStateChanges,   // changes of the digital input's state field, below
  kRunFirstHeaderNs,  // CLOCK_MONOTONIC at the first polled header's "Digital input "; 0 before
  kRunCounters
};

// Each time the program formats the digital input's state field ("on " or
// "off") with another value than the last time (the first time included),
// one record, in slot (change number % kRunChangeSlots). The count above is
// raised once the record is whole.
struct RunStateChange {
  uint64_t ns;       // CLOCK_MONOTONIC at the formatting
  uint64_t formats;  // state fields formatted since the polled header's "Digital input ": 1
                     // for the header's own, 2 for the first reading's, and so on
  uint64_t on;       // 1 for "on ", 0 for "off"
};
constexpr int kRunChangeSlots = 1024;

// The file: the counters, then the slots.
constexpr unsigned long kRunFileBytes =
    kRunCounters * sizeof(uint64_t) + kRunChangeSlots * sizeof(RunStateChange);
