// The loop that takes a run's readings: as fast as the bus allows or on a
// fixed grid of the board's clock (BoardClockNs), asleep between paced
// readings, until the count or the time is reached, a stop signal comes,
// the board stops answering or the caller's sink says stop. It allocates
// nothing and makes no system call of its own beyond those sleeps.
#pragma once

#include <cstdint>

#include "capture/progress.h"
#include "capture/session.h"

// Time-outs in a row after which the board is taken to have stopped answering.
constexpr int kStoppedAfter = 16;

struct Reading {
  uint64_t index;   // from 0
  int64_t startNs;  // since the run's start, when the reading began
  int64_t endNs;    // since the run's start, when it ended
  int input;        // index into the setup's inputs
  double volts;     // kTimeoutVolts for a time-out
  int code;         // kNoCode for a time-out
  int digitalInput;
  uint64_t codeSum;  // of the reading's conversions, 0 for a time-out
};

// The averaged code a reading of the board gives, floored as the console
// shows it; kNoCode for a time-out.
int ReadingCode(const BoardReading& reading);

// Takes each reading as it comes; false stops the run (a write failed).
using ReadingSink = bool (*)(void* context, const Reading& reading);

struct LoopPlan {
  uint64_t readings;  // the count; 0 for a timed or continuous run
  double seconds;     // above 0: the time to run
  bool continuous;    // until Ctrl-C or SIGTERM
  double rate;        // readings a second on the grid; 0 unpaced
};

enum class Ending {
  kComplete,      // the count or the time reached, or a continuous run stopped by Ctrl-C or SIGTERM
  kInterrupted,   // a signal cut a counted or timed run short (or SIGHUP any run)
  kBoardStopped,  // kStoppedAfter time-outs in a row
  kSinkStopped,   // the sink said stop
};

struct LoopResult {
  Ending ending;
  int signal;      // the stop signal, when one came
  uint64_t taken;  // readings, time-outs included
  int64_t endNs;   // when the loop ended, since the run's start
};

// The plan of the options: their count (or else their time), continuity
// and rate.
LoopPlan PlanOf(const CaptureOptions& options);

// Runs the readings over the setup's inputs in turn, each passed to `sink`.
// Stop signals are caught from here on (CatchStops): the caller releases
// them (ReleaseStops) once its files are written, so that a second Ctrl-C
// loses nothing either. `progress` is redrawn as it goes. A pending signal
// is seen before the next reading starts, also while waiting for a paced
// reading's time.
void RunReadings(const LoopPlan& plan, const BoardSetup& setup, Progress& progress,
                 ReadingSink sink, void* context, LoopResult& result);
