// The live view's trigger, as an oscilloscope's: in roll the chart scrolls
// with time; in auto and normal each sweep (the chart's width of time)
// starts where the signal crosses a level in one direction, auto running
// free when no crossing comes. Pure functions over each reading's volts and
// its measured time, so an unevenly spaced bus is swept true.
#pragma once

enum class TriggerMode { kRoll, kAuto, kNormal };
enum class TriggerSlope { kRising, kFalling };

struct TriggerSettings {
  TriggerMode mode;
  TriggerSlope slope;
  double level;         // volts
  double hysteresis;    // volts the signal goes to the far side of the level
                        // before a crossing counts (noise does not retrigger)
  long long sweepNs;    // the chart's width of time
  long long holdoffNs;  // after a sweep, no crossing counts for this long
};

// Where the trigger stands; zeroed by ResetTrigger.
struct TriggerState {
  bool sweeping;
  bool fromCrossing;     // the sweep running (or the last) began at a crossing
  long long sweepStart;  // ns, of the sweep running or the last
  bool armed;            // the signal was on the far side of the level
  bool havePrevious;     // the reading before, for the crossing's time
  double previousVolts;
  long long previousNs;
  long long readyNs;     // crossings count from here: the last sweep's end and holdoff
  long long waitFromNs;  // the wait for a crossing began here (auto runs free after it)
};

// What one reading did: bits of these.
constexpr int kSweepEnded = 1;    // it came at or after the running sweep's end
constexpr int kSweepStarted = 2;  // a sweep starts at state.sweepStart

// The mode after `mode` on the T key: roll, auto, normal, roll.
TriggerMode NextTriggerMode(TriggerMode mode);

// No sweep, nothing seen; crossings count and the wait runs from `now`.
void ResetTrigger(TriggerState& state, long long now);

// Feeds one completed reading of `volts` that ended at `ns`; returns
// kSweepEnded and kSweepStarted bits (none in roll). A crossing's time is
// interpolated between this reading and the one before.
int StepTrigger(const TriggerSettings& settings, TriggerState& state, double volts, long long ns);

// How long auto waits for a crossing before it runs free: the sweep's
// width, 100 ms at the least.
long long AutoWaitNs(long long sweepNs);

// The hysteresis for a block of readings with this standard deviation and
// peak to peak (volts): three deviations, at most a quarter of the peak to
// peak (so a small wave still triggers), two codes at the least.
double TriggerHysteresis(double stdDev, double peakToPeak);
