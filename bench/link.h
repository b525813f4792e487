// A terminal at the far end of a link of a set speed, as a serial console or
// a slow SSH connection: the program in its pseudo-terminal, its output
// rendered by the end-to-end harness's emulator, which answers terminal
// queries (a device status request, a cursor position request) when it
// reaches them in the stream, as a real terminal does.
//
// At a rate of r bytes per second the pty is drained no faster than r, in
// pieces of about a millisecond's worth, the way a UART sends (an idle line
// saves up no more than 2 ms of credit); what goes back (keys, the
// emulator's replies) takes its bytes' time at r as well, after what was
// sent before it. At rate 0 output is taken as fast as it comes and keys
// and replies go back at once. A link may also have a delay, each way (a
// long link's round trip is twice it): what the pty gives reaches the
// emulator that long after, and keys and replies reach the pty that long
// after they are sent. Everything the program writes is also
// scanned (bench/stream_scan.h) to tell reading bytes from the rest.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/stream_scan.h"
#include "e2e/harness.h"

using MeasureClock = std::chrono::steady_clock;

struct Link {
  Term term;
  double rate = 0;  // bytes per second each way; 0: no limit
  double credit = 0;
  MeasureClock::time_point credited;
  struct Sending {
    MeasureClock::time_point due;  // when its last byte has crossed the link
    std::string bytes;
  };
  std::deque<Sending> back;
  MeasureClock::duration delay{};  // one way, each direction
  std::deque<Sending> ahead;       // output on its way to the emulator
  bool answers = true;  // false: the emulator's replies are dropped, a terminal that never answers
  // The pty says the link's speed (9600 baud at 960 B/s), as a serial line
  // does; false: it keeps a pseudo-terminal's own 38,400, as behind ssh.
  bool saysSpeed = true;
  int rows = 24;  // the pty's window
  int columns = 80;
  MeasureClock::time_point backFree;  // when the link back is free again
  StreamScan scan;
  // Called after each piece of output has reached the emulator.
  std::function<void()> onOutput;
};

// Starts `argv` in a pty of the link's window (80x24 unless set) behind a link of `rate` bytes per
// second, with `env` ("NAME=value") added to its environment. `l` stays where it is while the
// program runs (the emulator points into it).
bool StartLink(Link& l, double rate, const std::vector<std::string>& argv, const std::string& dir,
               const std::vector<std::string>& env);

// Sends keys over the link back to the program.
void SendKeys(Link& l, std::string_view keys);

// Takes what the link lets through for up to `waitMs`, returning once some
// output has come and nothing more is allowed or there; the bytes taken.
size_t PumpLink(Link& l, int waitMs);

// Pumps until `done` holds (checked after each piece of output) or
// `deadlineMs` passes; returns whether it held.
bool PumpUntil(Link& l, const std::function<bool()>& done, int deadlineMs);

// Pumps until nothing has come for `quietMs` (at a slow rate: the program's
// output has drained), or `deadlineMs`.
void PumpQuiet(Link& l, int quietMs, int deadlineMs);

// Pumps for `ms` whatever comes.
void PumpFor(Link& l, int ms);

// Waits up to `deadlineMs` for the program to end by itself, taking its
// output; then kills it and frees the pty. Returns whether it ended by itself.
bool StopLink(Link& l, int deadlineMs);
