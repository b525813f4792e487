// The live view's snapshot (the S key): the readings of the window, kept
// as they come in a fixed ring, written as a capture CSV (the same rows
// capture writes, so `capture --from` reads it back) and the capture SVG
// plot of them, both named with the time and created new, never through an
// existing name or a link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

// Readings kept: about 12 s of the bus's fastest; a wider window's
// snapshot has its latest this many.
constexpr int kKeptReadings = 1 << 20;

struct KeptReading {
  int64_t startNs;  // on the board's clock (BoardClockNs)
  uint32_t lengthNs;
  uint16_t code;
  uint8_t digitalOn;  // 1 on, 0 off; 2 for a time-out (no code)
};

struct KeptReadings {
  KeptReading ring[kKeptReadings];
  uint64_t count;        // kept since the start
  uint64_t sinceChange;  // the count when the input or the averaging last changed
};

// Nothing kept.
void ResetKept(KeptReadings& kept);

// Keeps one reading that began at `startNs` and ended at `endNs`: `code`
// 0 to 65535 or kNoCode for a time-out. Allocates nothing, calls nothing.
void KeepReading(KeptReadings& kept, int64_t startNs, int64_t endNs, int code, int digitalOn);

// What the readings kept from here on were read with.
void KeepChange(KeptReadings& kept);

// The snapshot's setting: where, of what, the window.
struct SnapshotPlan {
  const char* directory;  // the files go here
  const char* program;    // "q47-sim scope 1.0", for the files' headers
  uint32_t adc;
  uint8_t controlCode;
  uint32_t averaging;
  int64_t windowNs;     // the readings that began this long before the last one's end
  std::time_t wallNow;  // the wall clock's now, for the names and the start
  int64_t boardNow;     // the board's clock (BoardClockNs) now, the readings' clock
};

struct SnapshotResult {
  char csvName[64];  // the files' names (in the directory)
  char svgName[64];
  uint64_t readings;  // written
  double seconds;     // from the first one's start to the last one's end
  bool sinceChange;   // the window began before the last change: only the
                      // readings after it (one input, one averaging)
  int error;          // errno when it failed (no file then left), else 0
};

// "q47-scope-20270102T051500Z", and "-2" to "-9" after it for a name that is
// taken (`attempt` 1 to 9), into out. Pure.
void SnapshotBase(std::time_t wall, int attempt, char* out, std::size_t size);

// Writes the window's readings, as above; false (with result.error) when a
// file could not be created or written, and then neither file is left.
bool WriteSnapshot(const KeptReadings& kept, const SnapshotPlan& plan, SnapshotResult& result);
