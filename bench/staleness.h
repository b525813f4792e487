// How long after the simulated board's digital input changed the screen
// showed it, from two records of one run: the program's own (each change of
// the state field as it formats it, from the preloaded counter) and the
// screen's (each change of the field on the emulated terminal).
//
// The simulated board toggles its digital input every 3 s of the monotonic
// clock. The program notices a toggle at its next status read, so the times
// it formats a change lie at the toggles plus a delay of zero or more; the
// earliest-noticed change, less whole periods, gives the toggles' phase
// (late by that one change's delay, a reading's time when the board is read
// back to back). Each change on screen is then timed from its toggle.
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
// the screen) and times every toggle the program noticed while polling and
// the screen showed while it stood on the polled screen.
Staleness MatchStaleness(const std::vector<ProgramState>& program,
                         const std::vector<ScreenState>& screen,
                         double period = kDigitalPeriodSeconds);
