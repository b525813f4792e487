// Pass/fail limits on a capture's summary, as typed after --limit:
//   mean=V±T (or mean=V+-T)  the quantity within T of V
//   sigma<=V  min>=V  ...     the quantity at most or at least V
//   3/12:sigma<=V             the same for one input (channel/sub-channel) only
// Quantities: mean, sigma, min, max, p2p (volts), eres, nfres (bits).
#pragma once

#include "capture/stats.h"

enum class LimitQuantity { kMean, kSigma, kMin, kMax, kPeakToPeak, kEffRes, kNoiseFree };
enum class LimitTest { kAtMost, kAtLeast, kWithin };

struct Limit {
  LimitQuantity quantity;
  LimitTest test;
  double value;
  double tolerance;  // kWithin only, not negative
  const char* text;  // as typed
  int channel;       // with subChannel, the one input it is for; -1 for every input
  int subChannel;
};

// Reads `text` into `limit`; false when it is not a limit of the forms above,
// with `problem` (when given) saying which part is wrong.
bool ParseLimit(const char* text, Limit& limit, const char** problem = nullptr);

// True when the limit is for the input channel/sub-channel.
bool LimitCovers(const Limit& limit, int channel, int subChannel);

// The summary's value of the limit's quantity.
double MeasuredValue(const CaptureSummary& summary, LimitQuantity quantity);

// True when the measured value meets the limit. No reading meets no limit.
bool LimitPasses(const Limit& limit, const CaptureSummary& summary);

// True for the quantities measured in volts.
bool InVolts(LimitQuantity quantity);
