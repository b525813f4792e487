// The counters that the preloaded run_count library keeps in its file, one
// 64-bit word each, in this order.
#pragma once

enum RunCounter {
  kRunMalloc,
  kRunCalloc,
  kRunRealloc,
  kRunAligned,
  kRunFree,
  kRunReadings,  // readings formatted for the screen
  kRunCounters
};
