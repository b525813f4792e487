// How long after the simulated board's digital input changed the screen
// showed it, from two records of one run: the program's own (each change of
// the state field as it formats it, from the preloaded counter) and the
// screen's (each change of the field on the emulated terminal).
//
// The simulated board starts with the input off at its first access and
// toggles it every 3 s of the monotonic clock from then on, so the toggles
// are known from that start. The program formats the state it last read; a
// change it formats at t is timed from the board's latest toggle into that
// state at or before t, whatever the program missed before it. The start
// is taken from the first polled header, which follows the board's first
// access by its set-up (some microseconds), and moved back to the earliest
// change the program made before its toggle by that start.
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
  double boardToProgram;  // the toggle to the program's formatting of it
  double boardToScreen;   // the toggle to the screen showing it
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
