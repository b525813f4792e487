// How long after the simulated board's digital input changed the screen
// showed it, from two records of one run: the program's own (each change of
// the state field as it formats it, from the preloaded counter) and the
// screen's (each change of the field on the emulated terminal).
//
// The simulated board starts with the input off at its first access and
// toggles it every 3 s of the monotonic clock from then on, so the toggles
// are known from that start. The start is taken from the first polled
// header, which follows the board's first access by its set-up (some
// microseconds), and moved back to the earliest change the program made
// before its toggle by that start.
//
// A change the program formats at t was read from the board; the one before
// it, at t0, shows that the board still held the old state then. So the
// change is timed from the board's first toggle into the new state after t0
// (what the screen was slowest to show) and from its latest toggle into it
// by t (how fresh the screen then was). The two differ only when the
// program missed toggles, its output blocked for longer than a period.
#pragma once

#include <cstdint>
#include <vector>

constexpr double kDigitalPeriodSeconds = 3.0;

struct ProgramState {
  double t;  // seconds, monotonic clock
  bool on;
  uint64_t formats;  // 1 at the polled header, 2 at the first reading after it, ...
};

struct ScreenState {
  double t;
  bool on;
  bool continuous;  // the field was on screen just before (not a fresh polled screen)
};

struct StaleSample {
  double boardToProgram;  // the first toggle to the program's formatting of the change
  double boardToScreen;   // the first toggle to the screen showing it
  double latestToScreen;  // the latest toggle to the screen showing it
};

struct Staleness {
  std::vector<StaleSample> samples;
  bool inStep = true;  // the two records agree on the order of states
};

// Pairs the screen's states with the program's in order (a state the program
// held only at a polled header or its first reading may never have reached
// the screen) and times every change the program made while polling and the
// screen showed while it stood on the polled screen. `boardStart` is the
// board's first access, on the same clock.
Staleness MatchStaleness(const std::vector<ProgramState>& program,
                         const std::vector<ScreenState>& screen, double boardStart,
                         double period = kDigitalPeriodSeconds);
