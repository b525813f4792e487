/*
 * Takes a run's readings one after another and hands each to the caller's sink, timed in
 * nanoseconds from the run's start. On each turn RunReadings asks Stopping, draws the progress,
 * switches the input if there are several, waits in AwaitSlot when paced, reads the board and
 * calls the sink. Whichever check ends the loop, Conclude works out the ending afterwards from the
 * state left in Loop.
 */
#include "capture/reading_loop.h"

#include <signal.h>

#include <cmath>

#include "board/board.h"
#include "board/ports.h"
#include "capture/stats.h"
#include "capture/timing.h"

namespace {

struct Loop {
  const LoopPlan& plan;
  const BoardSetup& setup;
  int64_t startNs;
  int64_t periodNs;  // 0 unpaced
  uint64_t slot;     // the grid point of the next paced reading
  int64_t limitNs;   // a timed run's end, else 0
  int timeoutsInARow;
  int digitalInput;  // of the last completed reading; a time-out repeats it
};

bool TimeUp(const Loop& loop, int64_t now) {
  return loop.limitNs > 0 && now >= loop.limitNs;
}

// Waits for the next grid point, passing over those already gone (the
// missed deadlines, counted from the readings' start times by the caller). False when a
// signal or the end of a timed run came first.
bool AwaitSlot(Loop& loop, LoopResult& result, int64_t& now) {
  int64_t due = static_cast<int64_t>(loop.slot) * loop.periodNs;
  // The first reading is exempt: slot 0 is already past by then, but is read at once. Later,
  // points gone by are given up rather than caught up in a burst.
  if (now > due && result.taken > 0) {
    loop.slot = GridPoint(now, loop.periodNs) + 1;
    due = static_cast<int64_t>(loop.slot) * loop.periodNs;
  }
  // A point at or after the end is not slept for: with a 100 ms period and a 1 s limit, slot 10
  // ends the run.
  if (loop.limitNs > 0 && due >= loop.limitNs) return false;
  while (now < due) {
    if (StopSignal()) return false;
    BoardSleepUntil(loop.startNs + due);
    now = BoardClockNs() - loop.startNs;
  }
  ++loop.slot;
  return !TimeUp(loop, now);
}

bool Stopping(const Loop& loop, const LoopResult& result, int64_t now) {
  if (StopSignal() || loop.timeoutsInARow >= kStoppedAfter) return true;
  if (loop.plan.readings) return result.taken >= loop.plan.readings;
  return TimeUp(loop, now);
}

// The order decides when several causes hold: a sink's stop outranks a silent board, which
// outranks a signal.
void Conclude(const Loop& loop, LoopResult& result, bool sinkStopped) {
  int signal = StopSignal();
  result.signal = signal;
  if (sinkStopped)
    result.ending = Ending::kSinkStopped;
  else if (loop.timeoutsInARow >= kStoppedAfter)
    result.ending = Ending::kBoardStopped;
  else if (signal && !(loop.plan.continuous && signal != SIGHUP))
    result.ending = Ending::kInterrupted;
  else
    result.ending = Ending::kComplete;
}

}  // namespace

int ReadingCode(const BoardReading& reading) {
  return reading.timedOut ? kNoCode : static_cast<int>(FlooredCode(reading));
}

// A count drops the time, so limitNs stays 0 and TimeUp cannot end a counted run.
LoopPlan PlanOf(const CaptureOptions& o) {
  return LoopPlan{o.readings, o.readings ? 0.0 : o.seconds, o.continuous, o.rate};
}

void RunReadings(const LoopPlan& plan, const BoardSetup& setup, Progress& progress,
                 ReadingSink sink, void* context, LoopResult& result) {
  result = LoopResult{};
  Loop loop{plan, setup, BoardClockNs(), 0, 0, 0, 0, 0};
  loop.periodNs = PeriodNs(plan.rate);
  if (plan.seconds > 0.0) loop.limitNs = static_cast<int64_t>(std::llround(plan.seconds * 1e9));
  int count = setup.inputs.count;
  bool sinkStopped = false;
  CatchStops();
  for (;;) {
    int64_t now = BoardClockNs() - loop.startNs;
    if (Stopping(loop, result, now)) break;
    UpdateProgress(progress, result.taken, now);
    // Time-outs count as taken, so a silent input is not retried: three inputs go 0, 1, 2, 0. The
    // setup must hold at least one input, as count divides here.
    int input = static_cast<int>(result.taken % static_cast<uint64_t>(count));
    if (count > 1) {
      // Switched before the wait, so that a paced run spends this time ahead of the grid point.
      SelectInput(setup, input);
      now = BoardClockNs() - loop.startNs;
      if (TimeUp(loop, now)) break;
    }
    if (loop.periodNs && !AwaitSlot(loop, result, now)) break;
    BoardReading board = ReadBoard(InputHandle(setup, input));
    if (!board.timedOut) loop.digitalInput = board.digitalInput;
    double volts = ReadingVolts(board);
    int code = ReadingCode(board);
    int64_t end = BoardClockNs() - loop.startNs;
    Reading reading{result.taken, now, end, input, volts, code, loop.digitalInput, board.codeSum};
    loop.timeoutsInARow = code == kNoCode ? loop.timeoutsInARow + 1 : 0;
    ++result.taken;
    if (!sink(context, reading)) {
      sinkStopped = true;
      break;
    }
  }
  result.endNs = BoardClockNs() - loop.startNs;
  Conclude(loop, result, sinkStopped);
}
