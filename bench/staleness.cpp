#include "bench/staleness.h"

#include <algorithm>
#include <cmath>

namespace {

// A change the program noticed while polling: neither the header's state
// nor the first reading after it, which only catch up with the board.
bool IsToggle(const ProgramState& p) {
  return p.formats >= 3;
}

// The toggles' phase: the earliest-noticed toggle, less whole periods.
double Phase(const std::vector<ProgramState>& program, double period) {
  double ref = 0, least = 0;
  bool any = false;
  for (const ProgramState& p : program) {
    if (!IsToggle(p)) continue;
    if (!any) ref = p.t;
    double d = p.t - ref;
    double residual = d - period * std::round(d / period);
    least = any ? std::min(least, residual) : residual;
    any = true;
  }
  return ref + least;
}

}  // namespace

Staleness MatchStaleness(const std::vector<ProgramState>& program,
                         const std::vector<ScreenState>& screen, double period) {
  Staleness out;
  double phase = Phase(program, period);
  size_t i = 0, j = 0;
  while (i < program.size() && j < screen.size()) {
    const ProgramState& p = program[i];
    const ScreenState& s = screen[j];
    if (p.on != s.on) {
      if (p.formats > 2) {
        out.inStep = false;
        return out;
      }
      ++i;  // held too briefly to reach the screen
      continue;
    }
    if (IsToggle(p) && s.continuous) {
      double toggle = phase + period * std::floor((p.t - phase) / period + 1e-9);
      out.samples.push_back({p.t - toggle, s.t - toggle});
    }
    ++i;
    ++j;
  }
  return out;
}
