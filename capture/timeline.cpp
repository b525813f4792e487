/*
 * Keeps a plot's data bounded: AddToTimeline finds a reading's bin from the running total, opens
 * or extends it, and has Halve fold neighbours together when the array is full. ResetTimeline must
 * come first, because perBin is a divisor.
 */
#include "capture/timeline.h"

#include <cstring>

#include "capture/stats.h"

namespace {

void Merge(TimeBin& into, const TimeBin& a, const TimeBin& b) {
  TimeBin m = a;
  m.end = b.end;
  m.count = a.count + b.count;
  m.codeSum = a.codeSum + b.codeSum;
  m.timeouts = a.timeouts + b.timeouts;
  m.digitalOn = a.digitalOn + b.digitalOn;
  if (b.minCode < m.minCode) m.minCode = b.minCode;
  if (b.maxCode > m.maxCode) m.maxCode = b.maxCode;
  into = m;
}

void Halve(Timeline& timeline) {
  // Bin i takes bins 2i and 2i + 1, never lower ones, so rising order works in place.
  for (int i = 0; i < kTimelineBins / 2; ++i)
    Merge(timeline.bins[i], timeline.bins[2 * i], timeline.bins[2 * i + 1]);
  timeline.used = kTimelineBins / 2;
  timeline.perBin *= 2;
}

}  // namespace

void ResetTimeline(Timeline& timeline) {
  std::memset(&timeline, 0, sizeof timeline);
  timeline.perBin = 1;
}

void AddToTimeline(Timeline& timeline, double seconds, int code, int digitalOn) {
  uint64_t index = timeline.taken / timeline.perBin;
  // First true at reading 1024 with perBin 1; Halve makes perBin 2, so 1024 / 2 = 512 is the next
  // free bin.
  if (index == kTimelineBins) {
    Halve(timeline);
    index = timeline.taken / timeline.perBin;
  }
  TimeBin& bin = timeline.bins[index];
  if (static_cast<int>(index) == timeline.used) {
    bin = TimeBin{seconds, seconds, 0, 0, 0, 0, kCodes, -1};
    ++timeline.used;
  }
  bin.end = seconds;
  ++timeline.taken;
  if (code == kNoCode) {
    ++bin.timeouts;
    return;
  }
  ++bin.count;
  bin.codeSum += static_cast<uint64_t>(code);
  bin.digitalOn += static_cast<uint64_t>(digitalOn);
  if (code < bin.minCode) bin.minCode = code;
  if (code > bin.maxCode) bin.maxCode = code;
}
