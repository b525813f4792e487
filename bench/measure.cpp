// q47_measure: q47-sim in a pseudo-terminal behind links of set speeds (as
// fast as the output comes, a 115200-baud serial console's 11,520 bytes/s, a
// 9600-baud one's 960), measured against the simulated board's bus. For each
// averaging count and link it runs the program with the run_count library
// preloaded (which counts the board's conversions and the heap allocations
// and records the digital input's state changes) and reports, side by
// side: readings per second against the ideal, against GetConv alone and
// against the fast terminal; how long the screen takes to show a change of the digital
// input; Escape to "Main Menu" on screen; bytes to the terminal; system
// calls per reading; the allocations made once the main menu was first
// drawn. The ideal rate, 1e6 / (12 n) readings per second for n conversions
// a reading, is the bus's (bench/bus_ideal.h). --delay-ms adds a delay each
// way to every link (a long link's round trip is twice it); --never-answers
// makes the terminal one that never answers a status request. A slow link's
// pty says the link's speed (9600 baud at 960 B/s), as a serial line does;
// --pty-speed leaves it at a pseudo-terminal's own 38,400, as behind ssh.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/bus_ideal.h"
#include "bench/link.h"
#include "bench/measure_tools.h"
#include "bench/staleness.h"
#include "board/board.h"
#include "config/settings.h"
#include "polled/panel.h"
#include "testing/settings_file.h"
#include "testing/temp_dir.h"

namespace {

struct Options {
  std::string program = Q47_SIM_PATH;
  std::string runCount = Q47_RUN_COUNT_PATH;
  std::vector<unsigned> averagings = {1, 16};
  std::vector<unsigned> links = {0, 11520, 960};  // bytes per second; 0: fast
  int windows = 5;                                // rate windows in the first visit to polled mode
  int windowMs = 1000;                            // each
  int visits = 3;                                 // visits to polled mode, each closed by Escape
  int toggles = 3;                                // changes of the digital input to see on screen
  int toggleWaitMs = 120000;
  bool perf = true;
  bool strace = false;
  int delayMs = 0;        // each way, on every link
  bool answers = true;    // false: the terminal never answers a status request
  bool saysSpeed = true;  // false: the pty keeps its own speed
};

constexpr int kWarmUpMs = 300;

double Seconds(MeasureClock::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

double MillisBetween(MeasureClock::time_point a, MeasureClock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// GetConv back to back on this process's own simulated board for half a
// second: what the board allows without the rest of the program.
double BoardAloneRate(unsigned averaging) {
  settings.adc = 600;
  settings.controlCode = 0;
  settings.averaging = averaging;
  if (!ADInit(600, 0)) return 0;
  MeasureClock::time_point start = MeasureClock::now();
  MeasureClock::duration elapsed{};
  long readings = 0;
  while (elapsed < std::chrono::milliseconds(500)) {
    for (int i = 0; i < 10; ++i) GetConv();
    readings += 10;
    elapsed = MeasureClock::now() - start;
  }
  return static_cast<double>(readings) / std::chrono::duration<double>(elapsed).count();
}

// The digital input's state field as the screen shows it, watched after
// every piece of output. A field half rewritten ("onf" between "off" and
// "on ") is passed over; leaving the polled screen starts afresh.
struct FieldWatch {
  bool shown = false;  // a whole field has shown since the polled screen came up
  std::string last;
  std::vector<ScreenState> changes;
};

void WatchField(const Term& t, FieldWatch& w) {
  if (TextAt(t, 15, 1, 12) != "POLLED  MENU") {
    w.shown = false;
    return;
  }
  std::string field = TextAt(t, kDigitalInputColumn, kDigitalInputRow, kDigitalInputWidth);
  if (field != kDigitalInputOn && field != kDigitalInputOff) return;
  if (field != w.last) {
    w.changes.push_back({Seconds(MeasureClock::now()), field == kDigitalInputOn, w.shown});
    w.last = field;
  }
  w.shown = true;
}

bool MainMenuShows(const Term& t) {
  return TextAt(t, 27, 6, 9) == "Main Menu";
}

// One run of the program in its scratch directory, with its counters.
struct Session {
  Link link;
  RunCounts counts;
  FieldWatch field;
  std::string dir;
};

bool Failed(const Session& s, const char* step) {
  std::fprintf(
      stderr, "q47_measure: %s failed at %u B/s (%llu readings%s)\n%s", step,
      static_cast<unsigned>(s.link.rate), static_cast<unsigned long long>(s.counts.Readings()),
      s.link.term.child.outputEnded ? ", output ended" : "", ScreenDump(s.link.term).c_str());
  if (s.counts.Readings() == 0 && s.link.scan.bytes[kScanReading] > 0)
    std::fprintf(stderr,
                 "q47_measure: readings are on the screen but no conversion was counted: the"
                 " counter points the simulated board's at its file (bench/run_count.cpp)\n");
  return false;
}

bool Open(Session& s, const Options& o, unsigned averaging, unsigned rate) {
  s.dir = MakeTempDir("q47-measure-");
  std::string countFile = s.dir + "/run-count";
  if (s.dir.empty() ||
      !WriteFileBytes(s.dir + "/" + kSettingsFileName, SettingsFileText(600, averaging)) ||
      !MapRunCounts(s.counts, countFile)) {
    std::fprintf(stderr, "q47_measure: cannot prepare a scratch directory\n");
    return false;
  }
  s.counts.averaging = averaging == 0 ? 1 : averaging;  // 0 takes one conversion
  std::vector<std::string> env = {"LD_PRELOAD=" + o.runCount, "Q47_RUN_COUNT_FILE=" + countFile};
  s.link.onOutput = [&s] { WatchField(s.link.term, s.field); };
  s.link.delay = std::chrono::milliseconds(o.delayMs);
  s.link.answers = o.answers;
  s.link.saysSpeed = o.saysSpeed;
  return StartLink(s.link, rate, {o.program}, s.dir, env);
}

void Close(Session& s) {
  StopLink(s.link, 0);
  UnmapRunCounts(s.counts);
  RemoveTempDir(s.dir);
}

bool PumpTo(Session& s, const std::function<bool()>& done, int deadlineMs, const char* step) {
  return PumpUntil(s.link, done, deadlineMs) || Failed(s, step);
}

// Up to the first main menu, a settings warning dismissed on the way; then
// until the program sits in its key wait with its screen drawn.
bool ReachMainMenu(Session& s) {
  const Term& t = s.link.term;
  auto menuOrWarning = [&t] {
    return MainMenuShows(t) || ScreenText(t).find("press any key") != std::string::npos;
  };
  if (!PumpTo(s, menuOrWarning, 60000, "waiting for the main menu")) return false;
  if (!MainMenuShows(t)) {
    SendKeys(s.link, " ");
    if (!PumpTo(
            s, [&t] { return MainMenuShows(t); }, 60000, "dismissing the warning"))
      return false;
  }
  PumpQuiet(s.link, 150, 60000);
  return true;
}

bool EnterPolled(Session& s) {
  SendKeys(s.link, "2");
  const Term& t = s.link.term;
  if (!PumpTo(
          s, [&t] { return TextAt(t, 15, 1, 12) == "POLLED  MENU"; }, 60000,
          "entering polled mode"))
    return false;
  PumpFor(s.link, kWarmUpMs);
  return s.counts.Readings() > 0 || Failed(s, "taking readings");
}

// Escape in polled mode until "Main Menu" shows, then until the program
// waits for a key; the milliseconds to the menu on screen, -1 if it never came.
double EscapeToMenu(Session& s) {
  MeasureClock::time_point pressed = MeasureClock::now();
  SendKeys(s.link, "\x1b");
  const Term& t = s.link.term;
  if (!PumpTo(
          s, [&t] { return MainMenuShows(t); }, 120000, "Escape"))
    return -1;
  double ms = MillisBetween(pressed, MeasureClock::now());
  PumpQuiet(s.link, 150, 60000);
  return ms;
}

bool LeaveProgram(Session& s) {
  SendKeys(s.link, "\x1b");
  PumpQuiet(s.link, 150, 60000);
  SendKeys(s.link, "n");
  return StopLink(s.link, 5000) || Failed(s, "leaving the program");
}

// A stretch of polled mode: the counters at both ends.
struct Window {
  uint64_t readings0 = 0, readings1 = 0;
  unsigned long long bytes0 = 0, bytes1 = 0;
  StreamScan scan0, scan1;
  ProcIo io0, io1;
  MeasureClock::time_point t0, t1;
  double Seconds() const { return std::chrono::duration<double>(t1 - t0).count(); }
  double Readings() const { return static_cast<double>(readings1 - readings0); }
  double Rate() const { return Readings() / Seconds(); }
  double Per(double amount) const { return amount / Readings(); }
  double Bytes() const { return static_cast<double>(bytes1 - bytes0); }
  double Bytes(ScanPart p) const { return static_cast<double>(scan1.bytes[p] - scan0.bytes[p]); }
};

void Mark(Session& s, uint64_t& readings, unsigned long long& bytes, StreamScan& scan, ProcIo& io,
          MeasureClock::time_point& t) {
  t = MeasureClock::now();
  io = ReadProcIo(s.link.term.child.pid);
  readings = s.counts.Readings();
  bytes = s.link.term.bytesRead;
  scan = s.link.scan;
}

Window MeasureWindow(Session& s, int ms) {
  Window w;
  Mark(s, w.readings0, w.bytes0, w.scan0, w.io0, w.t0);
  PumpFor(s.link, ms);
  Mark(s, w.readings1, w.bytes1, w.scan1, w.io1, w.t1);
  return w;
}

// Keeps polling until the screen has shown `toggles` changes of the
// digital input since `from` changes, or the wait is over: a window too.
Window SeeToggles(Session& s, size_t from, int toggles, int waitMs) {
  const FieldWatch& f = s.field;
  Window w;
  Mark(s, w.readings0, w.bytes0, w.scan0, w.io0, w.t0);
  PumpUntil(
      s.link, [&f, from, toggles] { return f.changes.size() >= from + toggles; }, waitMs);
  Mark(s, w.readings1, w.bytes1, w.scan1, w.io1, w.t1);
  return w;
}

struct LinkResult {
  bool ok = false;
  unsigned rate = 0;
  std::vector<Window> windows;
  std::vector<double> escapeMs;
  Staleness staleness;
  uint64_t allocationsAtMenu = 0, allocationsAfter = 0, readingsAfter = 0;
  PerfCounts perf;
  double perfReadings = 0;
  StraceCounts strace;
  double straceReadings = 0;
};

std::vector<ProgramState> ProgramStates(const RunCounts& counts) {
  std::vector<ProgramState> out;
  for (const RunStateChange& c : counts.StateChanges())
    out.push_back({static_cast<double>(c.ns) * 1e-9, c.on != 0, c.formats});
  return out;
}

// Visits to polled mode: the first with the rate windows, held until the
// screen has shown the digital input change; each closed by Escape.
void TimedRun(LinkResult& r, const Options& o, unsigned averaging) {
  Session s;
  bool ok = Open(s, o, averaging, r.rate) && ReachMainMenu(s);
  r.allocationsAtMenu = s.counts.Allocations();
  for (int v = 0; ok && v < o.visits; ++v) {
    ok = EnterPolled(s);
    size_t changes = s.field.changes.size();
    for (int i = 0; ok && i < (v == 0 ? o.windows : 1); ++i)
      r.windows.push_back(MeasureWindow(s, o.windowMs));
    if (ok && v == 0 && o.toggles > 0)
      r.windows.push_back(SeeToggles(s, changes, o.toggles, o.toggleWaitMs));
    double ms = ok ? EscapeToMenu(s) : -1;
    ok = ok && ms >= 0;
    r.escapeMs.push_back(ms);
  }
  r.allocationsAfter = s.counts.Allocations();
  r.readingsAfter = s.counts.Readings();
  double boardStart = static_cast<double>(s.counts.Get(kRunFirstHeaderNs)) * 1e-9;
  r.staleness = MatchStaleness(ProgramStates(s.counts), s.field.changes, boardStart);
  r.ok = ok && LeaveProgram(s);
  Close(s);
}

// The kernel's count of the system calls over one window of polled mode.
bool PerfRun(LinkResult& r, const Options& o, unsigned averaging) {
  Session s;
  bool ok = Open(s, o, averaging, r.rate) && ReachMainMenu(s) && EnterPolled(s);
  PerfSession perf;
  bool perfOn = ok && StartPerf(perf, s.link.term.child.pid, s.dir + "/perf.csv");
  perfOn = perfOn && PerfControl(perf, "enable");
  Window w = ok ? MeasureWindow(s, 2 * o.windowMs) : Window{};
  if (perfOn) PerfControl(perf, "disable");
  if (perf.pid > 0) r.perf = StopPerf(perf);
  if (!perfOn && r.perf.error.empty()) r.perf.error = "perf stat did not start";
  r.perfReadings = w.Readings();
  Close(s);
  return ok;
}

bool StraceRun(LinkResult& r, const Options& o, unsigned averaging) {
  Session s;
  bool ok = Open(s, o, averaging, r.rate) && ReachMainMenu(s) && EnterPolled(s);
  StraceSession trace;
  auto drain = [&s] { PumpLink(s.link, 1); };
  ok = ok && StartStrace(trace, s.link.term.child.pid, s.dir + "/strace.txt", drain);
  Window w = ok ? MeasureWindow(s, o.windowMs) : Window{};
  if (trace.pid > 0) r.strace = StopStrace(trace, drain);
  r.straceReadings = w.Readings();
  Close(s);
  return ok && r.strace.ok;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Max(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

double MedianRate(const LinkResult& r) {
  std::vector<double> rates;
  for (const Window& w : r.windows) rates.push_back(w.Rate());
  return Median(rates);
}

// Readings over the seconds of all windows together (the fixed ones and the
// wait for the digital input's changes): on a slow link the program may run
// in bursts between blocked writes, several seconds apart.
double Rate(const LinkResult& r) {
  double readings = 0, seconds = 0;
  for (const Window& w : r.windows) {
    readings += w.Readings();
    seconds += w.Seconds();
  }
  return seconds > 0 ? readings / seconds : 0;
}

// One row of the table: a label and a value for each link.
void Row(const char* label, const std::vector<LinkResult>& results, const char* format,
         const std::function<double(const LinkResult&)>& value) {
  std::printf("  %-40s", label);
  for (const LinkResult& r : results) {
    char cell[32];
    double v = r.ok ? value(r) : 0;
    if (!r.ok)
      std::snprintf(cell, sizeof cell, "failed");
    else if (!std::isfinite(v))
      std::snprintf(cell, sizeof cell, "-");  // no reading to count by
    else
      std::snprintf(cell, sizeof cell, format, v);
    std::printf(" %12s", cell);
  }
  std::printf("\n");
}

std::vector<double> Samples(const LinkResult& r, double StaleSample::*which) {
  std::vector<double> ms;
  for (const StaleSample& s : r.staleness.samples) ms.push_back(1e3 * (s.*which));
  return ms;
}

void PrintHeader(const std::vector<LinkResult>& results) {
  std::printf("  %-40s", "link");
  for (const LinkResult& r : results) {
    char cell[32];
    if (r.rate == 0)
      std::snprintf(cell, sizeof cell, "fast");
    else
      std::snprintf(cell, sizeof cell, "%u B/s", r.rate);
    std::printf(" %12s", cell);
  }
  std::printf("\n");
}

void PrintRates(const std::vector<LinkResult>& results, unsigned averaging,
                const std::vector<double>& board) {
  double ideal = IdealReadingsPerSecond(averaging);
  double boardRate = Median(board);
  std::printf("  ideal from the bus %.0f /s (1e6 / (12 us x %u)); GetConv alone %.0f /s (%.4f)\n",
              ideal, averaging, boardRate, boardRate / ideal);
  Row("readings/s, all windows", results, "%.0f", Rate);
  Row("  / ideal", results, "%.4f", [ideal](const LinkResult& r) { return Rate(r) / ideal; });
  Row("  / GetConv alone", results, "%.4f",
      [boardRate](const LinkResult& r) { return Rate(r) / boardRate; });
  for (const LinkResult& f : results)
    if (f.rate == 0 && f.ok) {
      double fast = Rate(f);
      Row("  / fast terminal", results, "%.4f",
          [fast](const LinkResult& r) { return Rate(r) / fast; });
      break;
    }
  Row("  median window / ideal", results, "%.4f",
      [ideal](const LinkResult& r) { return MedianRate(r) / ideal; });
  Row("  best window / ideal", results, "%.4f", [ideal](const LinkResult& r) {
    double best = 0;
    for (const Window& w : r.windows) best = std::max(best, w.Rate());
    return best / ideal;
  });
}

void PrintScreen(const std::vector<LinkResult>& results) {
  Row("digital input on screen, median ms", results, "%.2f",
      [](const LinkResult& r) { return Median(Samples(r, &StaleSample::boardToScreen)); });
  Row("  max ms", results, "%.2f",
      [](const LinkResult& r) { return Max(Samples(r, &StaleSample::boardToScreen)); });
  Row("  of which board to program, max ms", results, "%.3f",
      [](const LinkResult& r) { return Max(Samples(r, &StaleSample::boardToProgram)); });
  Row("  from the latest toggle, max ms", results, "%.2f",
      [](const LinkResult& r) { return Max(Samples(r, &StaleSample::latestToScreen)); });
  Row("  changes timed", results, "%.0f", [](const LinkResult& r) {
    return r.staleness.inStep ? static_cast<double>(r.staleness.samples.size()) : -1;
  });
  Row("Escape to \"Main Menu\" on screen, median ms", results, "%.1f",
      [](const LinkResult& r) { return Median(r.escapeMs); });
  Row("  max ms", results, "%.1f", [](const LinkResult& r) { return Max(r.escapeMs); });
}

void PrintOutput(const std::vector<LinkResult>& results) {
  auto total = [](const LinkResult& r, const std::function<double(const Window&)>& f) {
    double sum = 0;
    for (const Window& w : r.windows) sum += f(w);
    return sum;
  };
  auto perSecond = [total](const LinkResult& r) {
    return total(r, [](const Window& w) { return w.Bytes(); }) /
           total(r, [](const Window& w) { return w.Seconds(); });
  };
  auto perReading = [total](const LinkResult& r, const std::function<double(const Window&)>& f) {
    return total(r, f) / total(r, [](const Window& w) { return w.Readings(); });
  };
  Row("bytes/s to the terminal", results, "%.0f", perSecond);
  Row("bytes/reading", results, "%.2f", [perReading](const LinkResult& r) {
    return perReading(r, [](const Window& w) { return w.Bytes(); });
  });
  Row("  of them reading column, state field", results, "%.2f", [perReading](const LinkResult& r) {
    return perReading(r, [](const Window& w) { return w.Bytes(kScanReading); });
  });
  Row("write-type calls/reading (/proc)", results, "%.4f", [perReading](const LinkResult& r) {
    return perReading(
        r, [](const Window& w) { return static_cast<double>(w.io1.syscw - w.io0.syscw); });
  });
  Row("read-type calls/reading (/proc)", results, "%.4f", [perReading](const LinkResult& r) {
    return perReading(
        r, [](const Window& w) { return static_cast<double>(w.io1.syscr - w.io0.syscr); });
  });
  Row("heap allocations after the first menu", results, "%.0f", [](const LinkResult& r) {
    return static_cast<double>(r.allocationsAfter - r.allocationsAtMenu);
  });
  Row("  over readings", results, "%.0f",
      [](const LinkResult& r) { return static_cast<double>(r.readingsAfter); });
}

void PrintCounts(const std::vector<LinkResult>& results, bool perf) {
  std::vector<std::string> names;
  for (const LinkResult& r : results)
    for (const auto& [name, count] : perf ? r.perf.bySyscall : r.strace.bySyscall)
      if (count > 0 && std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
  Row(perf ? "system calls/reading (perf)" : "system calls/reading (strace -c)", results, "%.4f",
      [perf](const LinkResult& r) {
        return perf ? r.perf.total / r.perfReadings : r.strace.total / r.straceReadings;
      });
  for (const std::string& name : names)
    Row(("  " + name).c_str(), results, "%.4f", [perf, &name](const LinkResult& r) {
      const auto& by = perf ? r.perf.bySyscall : r.strace.bySyscall;
      auto it = by.find(name);
      return it == by.end() ? 0 : it->second / (perf ? r.perfReadings : r.straceReadings);
    });
  for (const LinkResult& r : results)
    if (perf && !r.perf.ok) std::printf("  perf at %u B/s: %s\n", r.rate, r.perf.error.c_str());
}

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool more = i + 1 < argc;
    if (a == "--program" && more)
      o.program = argv[++i];
    else if (a == "--windows" && more)
      o.windows = std::max(1, std::atoi(argv[++i]));
    else if (a == "--window-ms" && more)
      o.windowMs = std::max(10, std::atoi(argv[++i]));
    else if (a == "--visits" && more)
      o.visits = std::max(1, std::atoi(argv[++i]));
    else if (a == "--toggles" && more)
      o.toggles = std::max(0, std::atoi(argv[++i]));
    else if (a == "--toggle-wait-ms" && more)
      o.toggleWaitMs = std::max(0, std::atoi(argv[++i]));
    else if (a == "--averaging" && more)
      o.averagings = ParseList(argv[++i]);
    else if (a == "--links" && more)
      o.links = ParseList(argv[++i], "fast");
    else if (a == "--no-perf")
      o.perf = false;
    else if (a == "--strace")
      o.strace = true;
    else if (a == "--delay-ms" && more)
      o.delayMs = std::max(0, std::atoi(argv[++i]));
    else if (a == "--pty-speed")
      o.saysSpeed = false;
    else if (a == "--never-answers")
      o.answers = false;
    else
      return false;
  }
  return !o.averagings.empty() && !o.links.empty();
}

bool MeasureAveraging(const Options& o, unsigned averaging) {
  std::printf("averaging %u\n", averaging);
  std::vector<double> board;
  std::vector<LinkResult> results;
  bool ok = true;
  for (unsigned rate : o.links) {
    board.push_back(BoardAloneRate(averaging));
    LinkResult r;
    r.rate = rate;
    TimedRun(r, o, averaging);
    ok = ok && r.ok;
    if (o.perf) ok = PerfRun(r, o, averaging) && ok;
    if (o.strace) ok = StraceRun(r, o, averaging) && ok;
    results.push_back(std::move(r));
  }
  PrintHeader(results);
  PrintRates(results, averaging, board);
  PrintScreen(results);
  PrintOutput(results);
  if (o.perf) PrintCounts(results, true);
  if (o.strace) PrintCounts(results, false);
  std::fflush(stdout);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: q47_measure [--program PATH] [--averaging 1,16] [--links fast,11520,960]\n"
                 "                   [--windows K] [--window-ms MS] [--visits V] [--toggles T]\n"
                 "                   [--toggle-wait-ms MS]\n"
                 "                   [--no-perf] [--strace] [--delay-ms D] [--never-answers]\n"
                 "                   [--pty-speed]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  bool ok = true;
  for (unsigned averaging : o.averagings) ok = MeasureAveraging(o, averaging) && ok;
  return ok ? 0 : 1;
}
