// What a capture prints when it ends: the summary with the histogram of the
// codes as text bars, and the verdict of each limit.
#pragma once

#include "capture/limits.h"
#include "capture/out_file.h"
#include "capture/stats.h"
#include "capture/timing.h"

// The input a capture read, as its reports name it.
struct CaptureInput {
  uint32_t adc;
  int channel;
  int subChannel;
  uint32_t averaging;
};

// The summary of `stats` taken in `seconds`, then the histogram; the exact
// mean and standard deviation beside the floored codes' where the input
// averages and every reading came with its sum.
void WriteSummary(OutFile& out, const CaptureInput& input, const CaptureStats& stats,
                  const CaptureSummary& summary, double seconds);

// One line per limit that covers `input` with its measured value and PASS or
// FAIL, the input named after a limit for all when `nameInput`; returns the
// number that failed.
int WriteLimits(OutFile& out, const Limit* limits, int count, const CaptureInput& input,
                bool nameInput, const CaptureSummary& summary);

// The rate reached (and the one asked, when paced), the spacing's mean,
// standard deviation and largest gap, and the missed deadlines.
void WriteTiming(OutFile& out, const Timing& timing, double rate);

// "interrupted after N of M readings" (or "N readings, T of S s" for a
// timed run).
void WriteInterrupted(OutFile& out, uint64_t taken, uint64_t readings, double seconds,
                      double asked);

// "Model Q47 at ADC 600: channel 1, sub-channel 0, averaging 16".
void AddInputName(TextLine& line, const CaptureInput& input);
