// Pass/fail limits on a capture's summary, as typed after --limit:
//   mean=V±T (or mean=V+-T)  the quantity within T of V
//   sigma<=V  min>=V  ...     the quantity at most or at least V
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
};

// Reads `text` into `limit`; false when it is not a limit of the forms above.
bool ParseLimit(const char* text, Limit& limit);

// The summary's value of the limit's quantity.
double MeasuredValue(const CaptureSummary& summary, LimitQuantity quantity);

// True when the measured value meets the limit. No reading meets no limit.
bool LimitPasses(const Limit& limit, const CaptureSummary& summary);

// True for the quantities measured in volts.
bool InVolts(LimitQuantity quantity);
