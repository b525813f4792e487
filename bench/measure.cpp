// q47_measure: q47-sim in a pseudo-terminal, measured against the simulated
// board's bus. For each averaging count it runs the program with the
// run_count library preloaded (which counts readings and heap allocations)
// and reports readings per second against the ideal, bytes and system calls
// per reading, the time from Escape to the main menu, and the allocations
// made once the main menu was first drawn.
// The ideal rate, 1e6 / (12 n) readings per second for n conversions a
// reading, is the bus's (bench/bus_ideal.h).
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/bus_ideal.h"
#include "bench/measure_tools.h"
#include "bench/pty_run.h"
#include "board/board.h"
#include "config/settings.h"
#include "testing/temp_dir.h"

namespace {

struct Options {
  std::string program = Q47_SIM_PATH;
  std::string runCount = Q47_RUN_COUNT_PATH;
  std::vector<unsigned> averagings = {1, 16};
  long readings = 0;  // per window; 0: about a second's worth at the ideal rate
  int windows = 5;
  bool perf = true;
  bool strace = false;
};

constexpr uint64_t kWarmUpReadings = 500;

double IdealRate(unsigned averaging) {
  return 1e6 / (kIdealConversionUs * averaging);
}

uint64_t ReadingsFor(const Options& o, unsigned averaging) {
  if (o.readings > 0) return static_cast<uint64_t>(o.readings);
  return std::max<uint64_t>(1000, static_cast<uint64_t>(IdealRate(averaging)));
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

// The settings file of 74 lines with only the averaging count changed.
std::string SettingsFile(unsigned averaging) {
  std::string text =
      "600\r\n10000.000000\r\n" + std::to_string(averaging) + "\r\n0\r\n1\r\n100\r\n0\r\n";
  for (int i = 0; i < 65 + 2; ++i) text += "0\r\n";
  return text;
}

bool WriteSettings(const std::string& dir, unsigned averaging) {
  std::string path = dir + "/Q47ewin.cfg";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::string text = SettingsFile(averaging);
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

// One run of the program in its scratch directory, with its counters.
struct Session {
  PtyChild c;
  RunCounts counts;
  std::string dir;
};

bool Failed(const Session& s, const char* step) {
  std::fprintf(stderr, "q47_measure: %s failed (%llu readings, %llu main menus seen%s)\n", step,
               static_cast<unsigned long long>(s.counts.Readings()),
               static_cast<unsigned long long>(s.c.scan.mainMenus),
               s.c.ended ? ", output ended" : "");
  if (s.counts.Readings() == 0 && s.c.scan.bytes[kScanReading] > 0)
    std::fprintf(stderr,
                 "q47_measure: readings are on the screen but none was counted: the counter"
                 " looks for vsnprintf with \"  %%9.4lf\" (bench/run_count.cpp)\n");
  return false;
}

bool Open(Session& s, const Options& o, unsigned averaging) {
  s.dir = MakeTempDir("q47-measure-");
  std::string countFile = s.dir + "/run-count";
  if (s.dir.empty() || !WriteSettings(s.dir, averaging) || !MapRunCounts(s.counts, countFile)) {
    std::fprintf(stderr, "q47_measure: cannot prepare a scratch directory under /tmp\n");
    return false;
  }
  std::vector<std::string> env = {"LD_PRELOAD=" + o.runCount, "Q47_RUN_COUNT_FILE=" + countFile};
  return StartChild(s.c, o.program, s.dir, env);
}

void Close(Session& s) {
  if (s.c.master >= 0) StopChild(s.c, 0);
  UnmapRunCounts(s.counts);
  RemoveTempDir(s.dir);
}

bool PumpTo(Session& s, const std::function<bool()>& done, int deadlineMs, const char* step) {
  return PumpUntil(
             s.c, [&done](const StreamScan&) { return done(); }, deadlineMs) ||
         Failed(s, step);
}

// Up to the first main menu, a settings warning dismissed on the way; then
// waits until the program sits in its key wait.
bool ReachMainMenu(Session& s) {
  const StreamScan& scan = s.c.scan;
  auto menuOrWarning = [&scan] { return scan.mainMenus > 0 || scan.anyKeys > 0; };
  if (!PumpTo(s, menuOrWarning, 10000, "waiting for the main menu")) return false;
  if (scan.mainMenus == 0) {
    SendKeys(s.c, " ");
    if (!PumpTo(
            s, [&scan] { return scan.mainMenus > 0; }, 10000, "dismissing the warning"))
      return false;
  }
  PumpQuiet(s.c, 100, 2000);
  return true;
}

bool TakeReadings(Session& s, uint64_t readings, const char* step) {
  uint64_t target = s.counts.Readings() + readings;
  return PumpTo(
      s, [&s, target] { return s.counts.Readings() >= target; }, 120000, step);
}

bool EnterPolled(Session& s) {
  SendKeys(s.c, "2");
  return TakeReadings(s, kWarmUpReadings, "entering polled mode");
}

// Escape in polled mode until "Main Menu" shows, then until the program
// waits for a key; the milliseconds to the menu text, -1 if it never came.
double EscapeToMenu(Session& s) {
  uint64_t menus = s.c.scan.mainMenus;
  MeasureClock::time_point sent = MeasureClock::now();
  SendKeys(s.c, "\x1b");
  if (!PumpTo(
          s, [&s, menus] { return s.c.scan.mainMenus > menus; }, 5000, "Escape"))
    return -1;
  double ms = std::chrono::duration<double, std::milli>(MeasureClock::now() - sent).count();
  PumpQuiet(s.c, 100, 2000);
  return ms;
}

bool LeaveProgram(Session& s) {
  SendKeys(s.c, "\x1b");
  PumpQuiet(s.c, 150, 2000);
  SendKeys(s.c, "n");
  return StopChild(s.c, 3000) || Failed(s, "leaving the program");
}

// A stretch of polled mode: the counters at both ends.
struct Window {
  StreamScan start, end;
  uint64_t readings0 = 0, readings1 = 0;
  ProcIo io0, io1;
  MeasureClock::time_point t0, t1;
  double Seconds() const { return std::chrono::duration<double>(t1 - t0).count(); }
  double Readings() const { return static_cast<double>(readings1 - readings0); }
  double Rate() const { return Readings() / Seconds(); }
  double Per(double amount) const { return amount / Readings(); }
  double Bytes(ScanPart p) const { return static_cast<double>(end.bytes[p] - start.bytes[p]); }
  double AllBytes() const { return static_cast<double>(ScanTotal(end) - ScanTotal(start)); }
};

void MarkStart(Session& s, Window& w) {
  PumpChild(s.c, 0);
  w.t0 = MeasureClock::now();
  w.io0 = ReadProcIo(s.c.pid);
  w.readings0 = s.counts.Readings();
  w.start = s.c.scan;
}

void MarkEnd(Session& s, Window& w) {
  PumpChild(s.c, 0);
  w.t1 = MeasureClock::now();
  w.io1 = ReadProcIo(s.c.pid);
  w.readings1 = s.counts.Readings();
  w.end = s.c.scan;
}

bool MeasureWindow(Session& s, Window& w, uint64_t readings) {
  MarkStart(s, w);
  bool ok = TakeReadings(s, readings, "taking readings");
  MarkEnd(s, w);
  return ok;
}

struct TimedResult {
  bool ok = false;
  std::vector<Window> windows;  // one per visit to polled mode
  std::vector<double> escapeMs;
  uint64_t allocationsAtMenu = 0, allocationsAfter = 0, readingsAfter = 0;
};

// Several visits to polled mode, each a measured window closed by Escape.
TimedResult TimedRun(const Options& o, unsigned averaging) {
  TimedResult r;
  Session s;
  bool ok = Open(s, o, averaging) && ReachMainMenu(s);
  r.allocationsAtMenu = s.counts.Allocations();
  for (int i = 0; ok && i < o.windows; ++i) {
    Window w;
    ok = EnterPolled(s) && MeasureWindow(s, w, ReadingsFor(o, averaging));
    double ms = ok ? EscapeToMenu(s) : -1;
    ok = ok && ms >= 0;
    r.windows.push_back(w);
    r.escapeMs.push_back(ms);
  }
  r.allocationsAfter = s.counts.Allocations();
  r.readingsAfter = s.counts.Readings();
  r.ok = ok && LeaveProgram(s);
  Close(s);
  return r;
}

struct CountedResult {
  bool ok = false;
  Window w;
  PerfCounts perf;
};

// The kernel's count of the system calls over one window.
CountedResult PerfRun(const Options& o, unsigned averaging) {
  CountedResult r;
  Session s;
  bool ok = Open(s, o, averaging) && ReachMainMenu(s) && EnterPolled(s);
  PerfSession perf;
  bool perfOn = ok && StartPerf(perf, s.c.pid, s.dir + "/perf.csv");
  perfOn = perfOn && PerfControl(perf, "enable");
  ok = ok && MeasureWindow(s, r.w, 2 * ReadingsFor(o, averaging));
  if (perfOn) PerfControl(perf, "disable");
  if (perf.pid > 0) r.perf = StopPerf(perf);
  if (!perfOn && r.perf.error.empty()) r.perf.error = "perf stat did not start";
  r.ok = ok && EscapeToMenu(s) >= 0 && LeaveProgram(s);
  Close(s);
  return r;
}

struct StraceResult {
  bool ok = false;
  Window w;
  StraceCounts counts;
};

StraceResult StraceRun(const Options& o, unsigned averaging) {
  StraceResult r;
  Session s;
  bool ok = Open(s, o, averaging) && ReachMainMenu(s) && EnterPolled(s);
  StraceSession trace;
  auto drain = [&s] { PumpChild(s.c, 1); };
  ok = ok && StartStrace(trace, s.c.pid, s.dir + "/strace.txt", drain);
  ok = ok && MeasureWindow(s, r.w, std::max<uint64_t>(1000, ReadingsFor(o, averaging) / 20));
  if (trace.pid > 0) r.counts = StopStrace(trace, drain);
  r.ok = ok && r.counts.ok && EscapeToMenu(s) >= 0 && LeaveProgram(s);
  Close(s);
  return r;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void PrintRates(const TimedResult& r, unsigned averaging, const std::vector<double>& board) {
  std::vector<double> rates;
  for (const Window& w : r.windows) rates.push_back(w.Rate());
  double ideal = IdealRate(averaging);
  double rate = Median(rates), best = *std::max_element(rates.begin(), rates.end());
  double boardRate = Median(board), boardBest = *std::max_element(board.begin(), board.end());
  std::printf(
      "  readings per second     %10.0f  median of %zu windows of %.0f readings; best %.0f\n", rate,
      rates.size(), r.windows[0].Readings(), best);
  std::printf("  ideal from the bus      %10.0f  1e6 / (12 us x %u)\n", ideal, averaging);
  std::printf("  achieved / ideal        %10.4f  best %.4f\n", rate / ideal, best / ideal);
  std::printf("  GetConv alone           %10.0f  median, %.4f of ideal (best %.0f, %.4f)\n",
              boardRate, boardRate / ideal, boardBest, boardBest / ideal);
  std::printf("  program / GetConv alone %10.4f  medians (best against best %.4f)\n",
              rate / boardRate, best / boardBest);
}

void PrintTimed(const TimedResult& r, unsigned averaging, const std::vector<double>& board) {
  PrintRates(r, averaging, board);
  const Window& w = r.windows.back();
  std::printf("  bytes per reading       %10.2f  reading column and state field\n",
              w.Per(w.Bytes(kScanReading)));
  std::printf("                          %10.2f  panel, spread over all readings\n",
              w.Per(w.Bytes(kScanPanel)));
  std::printf("                          %10.2f  everything (kernel wchar: %.2f)\n",
              w.Per(w.AllBytes()), w.Per(static_cast<double>(w.io1.wchar - w.io0.wchar)));
  std::printf("  write-type calls/reading%10.4f  /proc/<pid>/io syscw\n",
              w.Per(static_cast<double>(w.io1.syscw - w.io0.syscw)));
  std::printf("  read-type calls/reading %10.4f  /proc/<pid>/io syscr\n",
              w.Per(static_cast<double>(w.io1.syscr - w.io0.syscr)));
  std::printf("  Escape to main menu     %10.1f ms median, %.1f ms max of %zu\n",
              Median(r.escapeMs), *std::max_element(r.escapeMs.begin(), r.escapeMs.end()),
              r.escapeMs.size());
  std::printf(
      "  heap allocations        %10llu after the first main menu, over %llu readings"
      " (%llu before it)\n",
      static_cast<unsigned long long>(r.allocationsAfter - r.allocationsAtMenu),
      static_cast<unsigned long long>(r.readingsAfter),
      static_cast<unsigned long long>(r.allocationsAtMenu));
}

void PrintPerf(const CountedResult& r) {
  if (!r.perf.ok) {
    std::printf("  system calls            perf unavailable: %s\n", r.perf.error.c_str());
    return;
  }
  std::printf("  system calls/reading    %10.4f  perf, kernel tracepoints, %.0f readings\n",
              r.w.Per(r.perf.total), r.w.Readings());
  for (const auto& [name, count] : r.perf.bySyscall)
    if (count > 0) std::printf("    %-22s%10.4f\n", name.c_str(), r.w.Per(count));
}

void PrintStrace(const StraceResult& r) {
  std::printf("  strace -c cross-check   %10.4f calls/reading over %.0f readings\n",
              r.w.Per(r.counts.total), r.w.Readings());
  for (const auto& [name, count] : r.counts.bySyscall)
    std::printf("    %-22s%10.4f\n", name.c_str(), r.w.Per(count));
}

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool more = i + 1 < argc;
    if (a == "--program" && more)
      o.program = argv[++i];
    else if (a == "--readings" && more)
      o.readings = std::atol(argv[++i]);
    else if (a == "--windows" && more)
      o.windows = std::max(1, std::atoi(argv[++i]));
    else if (a == "--averaging" && more)
      o.averagings = ParseList(argv[++i]);
    else if (a == "--no-perf")
      o.perf = false;
    else if (a == "--strace")
      o.strace = true;
    else
      return false;
  }
  return !o.averagings.empty();
}

bool MeasureAveraging(const Options& o, unsigned averaging) {
  std::printf("averaging %u\n", averaging);
  std::vector<double> board;
  for (int i = 0; i < o.windows; ++i) board.push_back(BoardAloneRate(averaging));
  TimedResult timed = TimedRun(o, averaging);
  if (timed.ok) PrintTimed(timed, averaging, board);
  bool ok = timed.ok;
  if (o.perf) {
    CountedResult counted = PerfRun(o, averaging);
    if (counted.ok) PrintPerf(counted);
    ok = ok && counted.ok;
  }
  if (o.strace) {
    StraceResult traced = StraceRun(o, averaging);
    if (traced.ok) PrintStrace(traced);
    ok = ok && traced.ok;
  }
  std::fflush(stdout);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: q47_measure [--program PATH] [--averaging 1,16] [--readings N]\n"
                 "                   [--windows K] [--no-perf] [--strace]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  bool ok = true;
  for (unsigned averaging : o.averagings) ok = MeasureAveraging(o, averaging) && ok;
  return ok ? 0 : 1;
}
