// Escape sequences used: CR to go back to the start of the line, and
// ESC [ K (erase to the end of the line).
#include "capture/progress.h"

#include <unistd.h>

#include "capture/out_file.h"
#include "capture/text_line.h"

namespace {

constexpr int64_t kRedrawNs = 100000000;
constexpr int kBarWidth = 24;

// Done so far, 0 to 1, and the seconds still to go at the present rate.
void Fraction(const Progress& p, uint64_t taken, double elapsed, double& done, double& left) {
  if (p.readings == 0 && p.seconds <= 0.0) {  // until Ctrl-C
    done = 0.0;
    left = 0.0;
  } else if (p.readings == 0) {
    done = elapsed / p.seconds;
    left = p.seconds - elapsed;
  } else {
    done = static_cast<double>(taken) / static_cast<double>(p.readings);
    double rate = elapsed > 0.0 ? static_cast<double>(taken) / elapsed : 0.0;
    left = rate > 0.0 ? static_cast<double>(p.readings - taken) / rate : 0.0;
  }
  if (done > 1.0) done = 1.0;
  if (left < 0.0) left = 0.0;
}

}  // namespace

void StartProgress(Progress& progress, bool shown, uint64_t readings, double seconds) {
  progress = Progress{shown, readings, seconds, 0};
}

void UpdateProgress(Progress& p, uint64_t taken, int64_t elapsedNs) {
  if (!p.shown || elapsedNs - p.lastDrawNs < kRedrawNs) return;
  p.lastDrawNs = elapsedNs;
  double elapsed = static_cast<double>(elapsedNs) / 1e9;
  double done, left;
  Fraction(p, taken, elapsed, done, left);
  TextLine line;
  Add(line, "\r[");
  int filled = static_cast<int>(done * kBarWidth);
  for (int i = 0; i < kBarWidth; ++i) Add(line, i < filled ? "#" : ".");
  Add(line, "] ");
  AddUnsigned(line, taken);
  if (p.readings) {
    Add(line, "/");
    AddUnsigned(line, p.readings);
  }
  Add(line, " readings  ");
  AddFixed(line, elapsed > 0.0 ? static_cast<double>(taken) / elapsed : 0.0, 0);
  Add(line, "/s  ");
  if (p.readings || p.seconds > 0.0) {
    AddFixed(line, left, 1);
    Add(line, " s left");
  } else {
    Add(line, "Ctrl-C ends");
  }
  Add(line, "\x1b[K");
  // A bar that cannot be drawn is not worth stopping for.
  WriteAllTo(STDERR_FILENO, line.text, static_cast<size_t>(line.length));
}

void EndProgress(Progress& p) {
  if (p.shown) WriteAllTo(STDERR_FILENO, "\r\x1b[K", 4);
}
