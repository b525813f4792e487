/*
 * Decides, one reading at a time, when a sweep ends and when the next begins. Each step first
 * closes a sweep whose time is up, then updates the crossing detector, and only then considers a
 * start, so one reading can both end a sweep and start another. What is remembered between
 * readings lives in the caller's state, which must be reset before the first step and fed times
 * that do not go backwards.
 */
#include "scope/trigger.h"

#include <cmath>

#include "board/board.h"

namespace {

constexpr long long kLeastAutoWaitNs = 100'000'000;
constexpr double kHysteresisDeviations = 3.0;
constexpr double kHysteresisShareOfSpan = 0.25;
constexpr double kLeastHysteresisCodes = 2.0;

// How far `volts` is past the level in the slope's direction (below zero
// before it).
double Above(const TriggerSettings& settings, double volts) {
  double by = volts - settings.level;
  return settings.slope == TriggerSlope::kRising ? by : -by;
}

// True when this reading completes a crossing in the slope's direction;
// `at` is then when the signal met the level.
bool Crossed(const TriggerSettings& settings, TriggerState& state, double volts, long long ns,
             long long& at) {
  double above = Above(settings, volts);
  if (above <= -settings.hysteresis) state.armed = true;
  // Arming needs a reading a full hysteresis before the level, and a crossing uses it up, so small
  // swings around the level count once.
  bool crossed = state.armed && above >= 0.0;
  if (crossed) {
    state.armed = false;
    at = ns;
    if (state.havePrevious) {
      double before = Above(settings, state.previousVolts);
      if (before < 0.0) {
        // With a level of 0.45 V and readings of 0.4 V at 14 ms and 0.5 V at 15 ms, the share is
        // 0.05 / 0.1, which puts the crossing at 14.5 ms.
        double share = -before / (above - before);
        at = state.previousNs + std::llround(share * static_cast<double>(ns - state.previousNs));
      }
    }
  }
  state.havePrevious = true;
  state.previousVolts = volts;
  state.previousNs = ns;
  return crossed;
}

void StartSweep(TriggerState& state, long long at, bool fromCrossing) {
  state.sweeping = true;
  state.fromCrossing = fromCrossing;
  state.sweepStart = at;
}

}  // namespace

TriggerMode NextTriggerMode(TriggerMode mode) {
  switch (mode) {
    case TriggerMode::kRoll:
      return TriggerMode::kAuto;
    case TriggerMode::kAuto:
      return TriggerMode::kNormal;
    case TriggerMode::kNormal:
      break;
  }
  return TriggerMode::kRoll;
}

void ResetTrigger(TriggerState& state, long long now) {
  state = TriggerState{};
  state.readyNs = now;
  state.waitFromNs = now;
}

int StepTrigger(const TriggerSettings& settings, TriggerState& state, double volts, long long ns) {
  if (settings.mode == TriggerMode::kRoll) return 0;
  int events = 0;
  if (state.sweeping && ns >= state.sweepStart + settings.sweepNs) {
    state.sweeping = false;
    long long end = state.sweepStart + settings.sweepNs;
    state.readyNs = end + settings.holdoffNs;
    state.waitFromNs = state.readyNs;
    events |= kSweepEnded;
  }
  long long at = 0;
  // Runs even during a sweep or holdoff, so that arming and the previous reading stay current; a
  // crossing found then is dropped.
  bool crossed = Crossed(settings, state, volts, ns, at);
  if (state.sweeping || ns < state.readyNs) return events;
  if (crossed) {
    // The interpolated time can fall before the holdoff's end although this reading came after it,
    // so the start is moved up.
    StartSweep(state, at < state.readyNs ? state.readyNs : at, true);
    return events | kSweepStarted;
  }
  if (settings.mode == TriggerMode::kAuto &&
      ns - state.waitFromNs >= AutoWaitNs(settings.sweepNs)) {
    StartSweep(state, ns, false);
    return events | kSweepStarted;
  }
  return events;
}

long long AutoWaitNs(long long sweepNs) {
  return sweepNs > kLeastAutoWaitNs ? sweepNs : kLeastAutoWaitNs;
}

double TriggerHysteresis(double stdDev, double peakToPeak) {
  double hysteresis =
      std::fmin(kHysteresisDeviations * stdDev, kHysteresisShareOfSpan * peakToPeak);
  return std::fmax(hysteresis, kLeastHysteresisCodes * kVoltsPerCode);
}
