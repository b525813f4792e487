// The live view's own options, beside the shared input options: the width
// of the chart in time and the trigger. Pure parsing, table-tested.
#pragma once

#include <cstddef>

#include "scope/trigger.h"

// The chart's width in time, on the keys and the option alike.
constexpr double kLeastSecondsAcross = 0.1;
constexpr double kMostSecondsAcross = 1000.0;
// The trigger level stays within the converter's range.
constexpr double kMostTriggerVolts = 5.0;

struct ScopeOptions {
  double secondsAcross;  // 10 s unless --time
  bool triggerSet;       // --trigger: auto from the start, at its level
  double triggerLevel;   // volts
  TriggerSlope slope;
  double holdoffSeconds;  // --holdoff, 0 unless given
};

// The defaults: 10 s across, roll, no holdoff.
ScopeOptions DefaultScopeOptions();

// A width such as "0.2s", "200ms", "10s" or "10" (seconds), from 0.1 s to
// 1000 s; false otherwise.
bool ParseTimeSpan(const char* text, double& seconds);

// "LEVEL[:rising|falling]": LEVEL in volts ("0", "-1.25", "2.5V", "120mV")
// within +-5 V, rising unless said; false otherwise.
bool ParseTriggerOption(const char* text, double& level, TriggerSlope& slope);

// The long options: --time SPAN, --trigger LEVEL[:SLOPE], --holdoff SPAN.
extern const struct option kScopeLongOptions[];

// Takes one of them into the ScopeOptions at `context`, as an OwnOptions
// take does: 1 taken, 0 not the view's, -1 a bad value (the message in
// `error`).
int TakeScopeOption(void* context, int key, const char* value, char* error, std::size_t size);

// The width after `seconds` on the + key (`by` 1) or the - key (-1): the
// next of 0.1, 0.2, 0.5, 1, 2, 5 ... 1000 s that way; `seconds` at the end.
double StepSecondsAcross(double seconds, int by);

// Their lines of --help.
extern const char kScopeOptionsHelp[];
