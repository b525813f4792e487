// What a capture prints when it ends: the summary with the histogram of the
// codes as text bars, and the verdict of each limit.
#pragma once

#include "capture/limits.h"
#include "capture/out_file.h"
#include "capture/stats.h"

// The input a capture read, as its reports name it.
struct CaptureInput {
  uint32_t adc;
  int channel;
  int subChannel;
  uint32_t averaging;
};

// The summary of `stats` taken in `seconds`, then the histogram.
void WriteSummary(OutFile& out, const CaptureInput& input, const CaptureStats& stats,
                  const CaptureSummary& summary, double seconds);

// One line per limit with its measured value and PASS or FAIL; returns the
// number that failed.
int WriteLimits(OutFile& out, const Limit* limits, int count, const CaptureSummary& summary);

// "Model Q47 at ADC 600: channel 1, sub-channel 0, averaging 16".
void AddInputName(TextLine& line, const CaptureInput& input);
