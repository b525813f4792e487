/*
 * Keeps the latest readings in a ring and, on request, writes the last window of them as a CSV
 * file and an SVG plot. KeepReading and KeepChange maintain the ring; WriteSnapshot picks the
 * window, creates both files under one base name, fills them from a single pass over the readings
 * and closes them. If either file fails, both are removed. The file buffers, statistics and
 * timeline are shared statics, so one snapshot must finish before another starts.
 */
#include "scope/snapshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "capture/csv.h"
#include "capture/out_file.h"
#include "capture/plot.h"
#include "capture/stats.h"
#include "capture/timeline.h"
#include "posix/utc_text.h"

namespace {

constexpr int kNameAttempts = 9;
// Stored in digitalOn in place of a digital state, marking a reading that has no code.
constexpr uint8_t kTimedOut = 2;

// Kept out of the stack: the files' buffers, the codes' histogram and the
// timeline of the plot.
OutFile csvFile;
OutFile svgFile;
CaptureStats stats;
Timeline timeline;

// `index` counts readings since the reset, not ring slots. It must be below `count` and among the
// last kKeptReadings, or the slot holds another reading.
const KeptReading& At(const KeptReadings& kept, uint64_t index) {
  return kept.ring[index % kKeptReadings];
}

// The first reading of the window: the oldest kept, after the last change,
// begun within the window before the last one's end.
uint64_t FirstOfWindow(const KeptReadings& kept, int64_t windowNs, bool& sinceChange) {
  // Once the ring has wrapped, readings with lower indexes have been overwritten.
  uint64_t oldest = kept.count > kKeptReadings ? kept.count - kKeptReadings : 0;
  const KeptReading& last = At(kept, kept.count - 1);
  // With a window of 10 s and a last reading that ends at 25 s, readings begun at 15 s or later
  // are in.
  int64_t from = last.startNs + last.lengthNs - windowNs;
  uint64_t first = kept.count;
  while (first > oldest && At(kept, first - 1).startNs >= from) --first;
  if (first == kept.count) --first;  // a reading longer than the window: that one
  // The files describe all rows with one control code, so the window is cut at the last change.
  // With `first` at 40 and the change at 55, it starts at 55 and the flag is set.
  sinceChange = first < kept.sinceChange;
  return sinceChange ? kept.sinceChange : first;
}

// Creates `directory`/`name` new: never an existing file, never through a
// link. -1 with errno when it cannot.
int CreateNew(const char* directory, const char* name) {
  char path[4096];
  std::snprintf(path, sizeof path, "%s/%s", directory, name);
  return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
}

void Remove(const char* directory, const char* name) {
  char path[4096];
  std::snprintf(path, sizeof path, "%s/%s", directory, name);
  unlink(path);
}

// Both files created under the first base that has neither; false with
// errno otherwise.
bool CreateBoth(const SnapshotPlan& plan, SnapshotResult& result) {
  for (int attempt = 1; attempt <= kNameAttempts; ++attempt) {
    char base[48];
    SnapshotBase(plan.wallNow, attempt, base, sizeof base);
    std::snprintf(result.csvName, sizeof result.csvName, "%s.csv", base);
    std::snprintf(result.svgName, sizeof result.svgName, "%s.svg", base);
    int csv = CreateNew(plan.directory, result.csvName);
    // Only a taken name leads to the next attempt; other errors end the search.
    if (csv < 0 && errno == EEXIST) continue;
    if (csv < 0) return false;
    int svg = CreateNew(plan.directory, result.svgName);
    if (svg < 0) {
      // close and unlink may overwrite errno, which the caller reads.
      int error = errno;
      close(csv);
      // Without this, half a pair would stay behind under a base that is given up.
      Remove(plan.directory, result.csvName);
      errno = error;
      if (error == EEXIST) continue;
      return false;
    }
    UseOutFd(csvFile, csv);
    UseOutFd(svgFile, svg);
    csvFile.owned = svgFile.owned = true;
    return true;
  }
  errno = EEXIST;
  return false;
}

void WriteRows(const KeptReadings& kept, uint64_t first, const SnapshotPlan& plan,
               SnapshotResult& result) {
  InputList inputs;
  inputs.inputs[0] = Input{static_cast<int>(ChannelOf(plan.controlCode)),
                           static_cast<int>(SubChannelOf(plan.controlCode))};
  inputs.count = 1;
  int64_t zero = At(kept, first).startNs;
  // The first reading's age on the board's clock is taken off the wall clock, rounded to the
  // nearest second: 7.6 s ago takes off 8.
  double secondsAgo = static_cast<double>(plan.boardNow - zero) / 1e9;
  char started[kUtcTextSize];
  UtcText(plan.wallNow - static_cast<std::time_t>(secondsAgo + 0.5), started, sizeof started);
  WriteRowsHeader(csvFile, RowFormat::kCsv,
                  RowsHeader{plan.program, started, plan.adc, plan.averaging, &inputs, 0.0});
  // Both are static and would otherwise still hold the previous snapshot's readings.
  ResetCaptureStats(stats);
  ResetTimeline(timeline);
  for (uint64_t i = first; i < kept.count; ++i) {
    const KeptReading& k = At(kept, i);
    bool timedOut = k.digitalOn == kTimedOut;
    // A timed-out reading is stored with code 0, which must not be counted as a real code.
    int code = timedOut ? kNoCode : k.code;
    int digital = timedOut ? 0 : k.digitalOn;
    CsvRow row{i - first,
               k.startNs - zero,
               inputs.inputs[0].channel,
               inputs.inputs[0].subChannel,
               plan.averaging,
               timedOut ? kTimeoutVolts : VoltsOfCode(code),
               code,
               digital,
               k.startNs + k.lengthNs - zero};
    WriteRow(csvFile, RowFormat::kCsv, row);
    AddReading(stats, code, digital);
    AddToTimeline(timeline, static_cast<double>(row.startNs) / 1e9, code, digital);
  }
  const KeptReading& last = At(kept, kept.count - 1);
  result.seconds = static_cast<double>(last.startNs + last.lengthNs - zero) / 1e9;
  CaptureInput input{plan.adc, inputs.inputs[0].channel, inputs.inputs[0].subChannel,
                     plan.averaging};
  PlotPanel panel{input, &stats, Summarize(stats), &timeline};
  WritePlot(svgFile, &panel, 1, PlotFacts{plan.program, started, nullptr, 0, false});
}

}  // namespace

void ResetKept(KeptReadings& kept) {
  kept.count = 0;
  kept.sinceChange = 0;
}

void KeepReading(KeptReadings& kept, int64_t startNs, int64_t endNs, int code, int digitalOn) {
  KeptReading& k = kept.ring[kept.count % kKeptReadings];
  int64_t length = endNs - startNs;
  k.startNs = startNs;
  // Clamped to 32 bits of nanoseconds, about 4.29 s; an end before the start counts as 0.
  k.lengthNs = length < 0 ? 0 : length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(length);
  k.code = code == kNoCode ? 0 : static_cast<uint16_t>(code);
  k.digitalOn = code == kNoCode ? kTimedOut : static_cast<uint8_t>(digitalOn);
  // Runs on past the ring's size; the remainder gives the slot.
  ++kept.count;
}

void KeepChange(KeptReadings& kept) {
  // The index of the next reading to be kept, the first that counts as after the change.
  kept.sinceChange = kept.count;
}

void SnapshotBase(std::time_t wall, int attempt, char* out, std::size_t size) {
  char utc[kUtcTextSize];
  UtcText(wall, utc, sizeof utc);
  // Characters are only dropped, so the same size suffices: 12:34:56 becomes 123456.
  char compact[kUtcTextSize];
  std::size_t length = 0;
  for (const char* c = utc; *c; ++c)
    if (*c != '-' && *c != ':') compact[length++] = *c;
  compact[length] = '\0';
  // The first attempt carries no number; the second ends in -2.
  if (attempt > 1) {
    std::snprintf(out, size, "q47-scope-%s-%d", compact, attempt);
  } else {
    std::snprintf(out, size, "q47-scope-%s", compact);
  }
}

bool WriteSnapshot(const KeptReadings& kept, const SnapshotPlan& plan, SnapshotResult& result) {
  result = SnapshotResult{};
  // FirstOfWindow needs this: with `count` at 0 its `count - 1` would wrap, and with nothing since
  // the change it would start past the last reading.
  if (kept.count == 0 || kept.count == kept.sinceChange) {
    result.error = ENODATA;
    return false;
  }
  uint64_t first = FirstOfWindow(kept, plan.windowNs, result.sinceChange);
  if (!CreateBoth(plan, result)) {
    result.error = errno;
    return false;
  }
  result.readings = kept.count - first;
  WriteRows(kept, first, plan, result);
  // Both closes run before the results are judged, so a failed CSV does not skip closing the plot.
  bool csvKept = CloseOutFile(csvFile);
  int error = csvFile.error;
  bool svgKept = CloseOutFile(svgFile);
  if (!error) error = svgFile.error;
  if (csvKept && svgKept) return true;
  Remove(plan.directory, result.csvName);
  Remove(plan.directory, result.svgName);
  // The CSV's error comes first, then the plot's; EIO serves when neither recorded one.
  result.error = error ? error : EIO;
  return false;
}
