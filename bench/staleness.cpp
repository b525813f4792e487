#include "bench/staleness.h"

#include <algorithm>
#include <cmath>

namespace {

// A change the program made while polling: neither the header's state nor
// the first reading after it, which only catch up with the board.
bool WhilePolling(const ProgramState& p) {
  return p.formats >= 3;
}

// The start is known late by the board set-up before the first polled
// header, some microseconds; a change noticed up to this much before its
// toggle by that start belongs to it.
constexpr double kStartSlack = 0.010;

// The board's latest toggle into `on` by `t`: toggle k (k >= 1) at start +
// k periods turns the input on when k is odd.
double LatestToggleInto(bool on, double t, double start, double period) {
  double k = std::floor((t - start + kStartSlack) / period);
  if ((std::fmod(k, 2.0) == 1.0) != on) k -= 1;
  return start + k * period;
}

// The board's first toggle into `on` after `t`.
double FirstToggleInto(bool on, double t, double start, double period) {
  double latest = LatestToggleInto(on, t, start, period);
  return latest > t ? latest : latest + 2 * period;
}

// The start moved back to the earliest change that came before its toggle.
double RefinedStart(const std::vector<ProgramState>& program, double start, double period) {
  double refined = start;
  for (const ProgramState& p : program)
    if (WhilePolling(p))
      refined = std::min(refined, start + p.t - LatestToggleInto(p.on, p.t, start, period));
  return refined;
}

}  // namespace

Staleness MatchStaleness(const std::vector<ProgramState>& program,
                         const std::vector<ScreenState>& screen, double boardStart, double period) {
  Staleness out;
  boardStart = RefinedStart(program, boardStart, period);
  size_t i = 0, j = 0;
  while (i < program.size() && j < screen.size()) {
    const ProgramState& p = program[i];
    const ScreenState& s = screen[j];
    if (p.on != s.on) {
      if (WhilePolling(p)) {
        out.inStep = false;
        return out;
      }
      ++i;  // held too briefly to reach the screen
      continue;
    }
    if (WhilePolling(p) && s.continuous && i > 0) {
      double first = FirstToggleInto(p.on, program[i - 1].t, boardStart, period);
      double latest = LatestToggleInto(p.on, p.t, boardStart, period);
      out.samples.push_back({p.t - first, s.t - first, s.t - latest});
    }
    ++i;
    ++j;
  }
  return out;
}
