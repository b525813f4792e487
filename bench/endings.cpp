// q47_endings: how q47-sim leaves its terminal behind a long link. The
// program runs under a shell in a pty behind a link that delays each
// direction (bench/link.h); in polled mode, with frames and their status
// requests going, it is ended by Ctrl-C, Ctrl-Z or Escape, Escape, N; the
// shell then waits for every answer still on its way and counts what is left
// in the terminal's input: the stray characters the next command would
// read. Also timed: from the ending's arrival at the program to the shell's
// "GONE" leaving it (the two one-way delays taken off).
//
//   q47_endings [--runs N] [--delays none,80,300,700]   (none: no delay)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/link.h"
#include "bench/measure_tools.h"
#include "e2e/harness.h"
#include "testing/settings_file.h"
#include "testing/temp_dir.h"

namespace {

// After the program: a marker, a wait longer than any answer's way back,
// then the bytes waiting in the terminal's input, read without waiting.
constexpr char kShell[] =
    "trap : INT; set -m; \"$0\"; echo GONE; sleep 2; stty -icanon -echo min 0 time 0; "
    "n=$(head -c 4096 | wc -c); stty sane; echo \"STRAY $n.\"; sleep 0.2";

struct Ending {
  const char* name;
  const char* keys;  // typed in polled mode; Escape, Escape, N when null
};

const Ending kEndings[] = {{"Ctrl-C", "\x03"}, {"Ctrl-Z", "\x1a"}, {"Esc Esc N", nullptr}};

struct Outcome {
  bool ok = false;
  long stray = 0;
  double endMs = 0;  // the ending's arrival to GONE's departure
};

bool Shows(const Term& t, const char* text) {
  return ScreenText(t).find(text) != std::string::npos;
}

bool PumpToText(Link& l, const char* text, int deadlineMs) {
  const Term& t = l.term;
  return PumpUntil(
      l, [&t, text] { return Shows(t, text); }, deadlineMs);
}

long StrayCount(const Term& t) {
  std::string screen = ScreenText(t);
  std::size_t at = screen.find("STRAY ");
  return at == std::string::npos ? -1 : std::atol(screen.c_str() + at + 6);
}

Outcome RunOnce(int delayMs, const Ending& ending, const std::string& dir) {
  Outcome o;
  Link l;
  l.delay = std::chrono::milliseconds(delayMs);
  if (!StartLink(l, 0, {"/bin/sh", "-c", kShell, Q47_SIM_PATH}, dir, {})) return o;
  bool ready = PumpToText(l, "Main Menu", 30000);
  if (ready) SendKeys(l, "2");
  ready = ready && PumpToText(l, "POLLED  MENU", 30000);
  PumpFor(l, 500 + 2 * delayMs);  // readings and frames going, answers in flight
  MeasureClock::time_point sent = MeasureClock::now();
  if (ready && ending.keys) {
    SendKeys(l, ending.keys);
  } else if (ready) {
    SendKeys(l, "\x1b");
    ready = PumpToText(l, "Main Menu", 30000);
    if (ready) SendKeys(l, "\x1b");
    ready = ready && PumpToText(l, "(Y/N)", 30000);
    sent = MeasureClock::now();
    if (ready) SendKeys(l, "n");
  }
  bool gone = ready && PumpToText(l, "GONE", 30000);
  double ms = std::chrono::duration<double, std::milli>(MeasureClock::now() - sent).count();
  bool counted = gone && PumpToText(l, "STRAY", 30000);
  o.stray = counted ? StrayCount(l.term) : -1;
  o.ok = counted && o.stray >= 0;
  o.endMs = ms - 2 * delayMs;
  if (!o.ok)
    std::fprintf(stderr, "q47_endings: a run failed (%s%s)\n%s",
                 !ready  ? "reaching the ending"
                 : !gone ? "the program ending"
                         : "the count",
                 l.term.child.outputEnded ? ", output ended" : "", ScreenDump(l.term).c_str());
  if (!o.ok && CheckExited(l.term))
    std::fprintf(stderr, "shell status %d signal %d\n", ExitStatus(l.term), EndingSignal(l.term));
  StopLink(l, 1000);
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 20;
  std::vector<unsigned> delays = {0, 80, 300, 700};
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--delays") == 0) delays = ParseList(argv[i + 1], "none");
  }
  std::string dir = MakeTempDir("q47-endings-");
  if (dir.empty() || !WriteFileBytes(dir + "/" + kSettingsFileName, SettingsFileText())) return 1;
  std::printf("%-10s %-10s %5s %7s %12s %10s %10s\n", "delay ms", "ending", "runs", "stray",
              "runs stray", "end ms med", "end ms max");
  bool allOk = true;
  for (unsigned delay : delays) {
    for (const Ending& ending : kEndings) {
      long stray = 0;
      int strayRuns = 0, done = 0;
      std::vector<double> ends;
      for (int run = 0; run < runs; ++run) {
        Outcome o = RunOnce(static_cast<int>(delay), ending, dir);
        allOk = allOk && o.ok;
        if (!o.ok) continue;
        ++done;
        stray += o.stray;
        strayRuns += o.stray > 0;
        ends.push_back(o.endMs);
      }
      std::sort(ends.begin(), ends.end());
      double median = ends.empty() ? 0 : ends[ends.size() / 2];
      double worst = ends.empty() ? 0 : ends.back();
      std::printf("%-10u %-10s %5d %7ld %12d %10.0f %10.0f\n", delay, ending.name, done, stray,
                  strayRuns, median, worst);
      std::fflush(stdout);
    }
  }
  RemoveTempDir(dir);
  return allOk ? 0 : 1;
}
