// q47_measure: q47-sim in a pseudo-terminal, measured against the simulated
// board's bus. For each averaging count it runs the program (plain, then
// with an allocation counter preloaded and the kernel counting its system
// calls) and reports readings per second against the ideal, system calls
// and bytes per reading, the time from Escape to the main menu, and the
// heap allocations made in polled mode.
//
// Ideal rate: the simulated board spaces port accesses 1 us apart and a
// conversion takes 10 us, so one conversion step of a reading (status reads
// until ready, the data read, the command write) takes 12 us, and a reading
// of n conversions 12 n us: 1e6 / (12 n) readings per second.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/measure_tools.h"
#include "bench/pty_run.h"
#include "board/board.h"
#include "config/settings.h"

namespace {

struct Options {
  std::string program = Q47_SIM_PATH;
  std::string mallocCount = Q47_MALLOC_COUNT_PATH;
  std::vector<unsigned> averagings = {1, 16};
  long readings = 0;  // 0: about two seconds' worth at the ideal rate
  int escapes = 5;
  bool perf = true;
  bool strace = false;
};

constexpr double kIdealConversionUs = 12.0;
constexpr long kWarmUpReadings = 500;

double IdealRate(unsigned averaging) {
  return 1e6 / (kIdealConversionUs * averaging);
}

long ReadingsFor(const Options& o, unsigned averaging) {
  if (o.readings > 0) return o.readings;
  return std::max(2000L, static_cast<long>(2.0 * IdealRate(averaging)));
}

// GetConv back to back on this process's own simulated board for about a
// second: what the board allows without the rest of the program.
double BoardAloneRate(unsigned averaging) {
  settings.adc = 600;
  settings.controlCode = 0;
  settings.averaging = averaging;
  if (!ADInit(600, 0)) return 0;
  MeasureClock::time_point start = MeasureClock::now();
  MeasureClock::duration elapsed{};
  long readings = 0;
  while (elapsed < std::chrono::seconds(1)) {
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

// Says on stderr where a run stopped.
bool Failed(const PtyChild& c, const char* step) {
  std::fprintf(stderr, "q47_measure: %s failed (%llu readings, %llu main menus seen%s)\n", step,
               static_cast<unsigned long long>(c.scan.readings),
               static_cast<unsigned long long>(c.scan.mainMenus), c.ended ? ", output ended" : "");
  return false;
}

bool ScanUntil(PtyChild& c, const std::function<bool(const StreamScan&)>& done, int deadlineMs,
               const char* step) {
  return PumpUntil(c, done, deadlineMs) || Failed(c, step);
}

// Up to the first main menu, a settings warning dismissed on the way; then
// waits until the program sits in its key wait.
bool ReachMainMenu(PtyChild& c) {
  auto menuOrWarning = [](const StreamScan& s) { return s.mainMenus > 0 || s.anyKeys > 0; };
  if (!ScanUntil(c, menuOrWarning, 10000, "waiting for the main menu")) return false;
  if (c.scan.mainMenus == 0) {
    SendKeys(c, " ");
    auto menu = [](const StreamScan& s) { return s.mainMenus > 0; };
    if (!ScanUntil(c, menu, 10000, "dismissing the settings warning")) return false;
  }
  PumpQuiet(c, 100, 2000);
  return true;
}

bool EnterPolled(PtyChild& c, long readings) {
  uint64_t target = c.scan.readings + static_cast<uint64_t>(readings);
  SendKeys(c, "2");
  auto enough = [target](const StreamScan& s) { return s.readings >= target; };
  return ScanUntil(c, enough, 30000, "entering polled mode");
}

// A stretch of polled mode: the scan and the kernel's counters at both ends.
struct Window {
  StreamScan start, end;
  ProcIo ioStart, ioEnd;
  MeasureClock::time_point t0, t1;
  double Seconds() const { return std::chrono::duration<double>(t1 - t0).count(); }
  double Readings() const { return static_cast<double>(end.readings - start.readings); }
  double PerReading(long long a, long long b) const {
    return static_cast<double>(b - a) / Readings();
  }
  double BytesPerReading(ScanPart p) const {
    return static_cast<double>(end.bytes[p] - start.bytes[p]) / Readings();
  }
};

void MarkStart(PtyChild& c, Window& w) {
  PumpChild(c, 0);
  w.t0 = MeasureClock::now();
  w.ioStart = ReadProcIo(c.pid);
  w.start = c.scan;
}

bool RunWindow(PtyChild& c, Window& w, long readings) {
  uint64_t target = c.scan.readings + static_cast<uint64_t>(readings);
  auto enough = [target](const StreamScan& s) { return s.readings >= target; };
  bool ok = ScanUntil(c, enough, 120000, "taking readings");
  w.t1 = MeasureClock::now();
  w.ioEnd = ReadProcIo(c.pid);
  w.end = c.scan;
  return ok;
}

// Escape in polled mode until "Main Menu" shows, then until the program
// waits for a key; the milliseconds to the menu text, -1 if it never came.
double EscapeToMenu(PtyChild& c) {
  uint64_t menus = c.scan.mainMenus;
  MeasureClock::time_point sent = MeasureClock::now();
  SendKeys(c, "\x1b");
  auto menu = [menus](const StreamScan& s) { return s.mainMenus > menus; };
  if (!ScanUntil(c, menu, 5000, "Escape to the main menu")) return -1;
  double ms = std::chrono::duration<double, std::milli>(MeasureClock::now() - sent).count();
  PumpQuiet(c, 100, 2000);
  return ms;
}

bool LeaveProgram(PtyChild& c) {
  SendKeys(c, "\x1b");
  PumpQuiet(c, 150, 2000);
  SendKeys(c, "n");
  if (StopChild(c, 3000)) return true;
  return Failed(c, "leaving the program");
}

// A scratch directory with the settings file, and the program started in it.
bool Prepare(PtyChild& c, const std::string& dir, unsigned averaging, const std::string& program,
             const std::vector<std::string>& env) {
  if (dir.empty() || !WriteSettings(dir, averaging)) {
    std::fprintf(stderr, "q47_measure: cannot write a settings file under /tmp\n");
    return false;
  }
  return StartChild(c, program, dir, env);
}

struct PlainResult {
  bool ok = false;
  Window w;
  std::vector<double> escapeMs;
};

PlainResult PlainRun(const Options& o, unsigned averaging) {
  PlainResult r;
  std::string dir = MakeScratchDir();
  PtyChild c;
  if (!Prepare(c, dir, averaging, o.program, {})) return r;
  bool ok = ReachMainMenu(c) && EnterPolled(c, kWarmUpReadings);
  if (ok) {
    MarkStart(c, r.w);
    ok = RunWindow(c, r.w, ReadingsFor(o, averaging));
  }
  for (int i = 0; ok && i < o.escapes; ++i) {
    if (i > 0) ok = EnterPolled(c, 200);
    double ms = ok ? EscapeToMenu(c) : -1;
    ok = ms >= 0;
    r.escapeMs.push_back(ms);
  }
  r.ok = ok && LeaveProgram(c);
  if (!ok) StopChild(c, 0);
  RemoveScratchDir(dir);
  return r;
}

struct CountedResult {
  bool ok = false;
  Window w;
  AllocCounts atMenu, afterReadings, backAtMenu;
  PerfCounts perf;
};

// With the allocation counter preloaded and, where perf works, the kernel's
// count of system calls over the window.
CountedResult CountedRun(const Options& o, unsigned averaging) {
  CountedResult r;
  std::string dir = MakeScratchDir();
  std::string countFile = dir + "/malloc-count";
  std::vector<std::string> env = {"LD_PRELOAD=" + o.mallocCount,
                                  "Q47_MALLOC_COUNT_FILE=" + countFile};
  PtyChild c;
  if (dir.empty() || !WriteSettings(dir, averaging) || !StartChild(c, o.program, dir, env))
    return r;
  bool ok = ReachMainMenu(c);
  r.atMenu = ReadAllocCounts(countFile);
  ok = ok && EnterPolled(c, kWarmUpReadings);
  PerfSession perf;
  bool perfOn = ok && o.perf && StartPerf(perf, c.pid, dir + "/perf.csv");
  if (perfOn) perfOn = PerfControl(perf, "enable");
  if (ok) MarkStart(c, r.w);
  ok = ok && RunWindow(c, r.w, ReadingsFor(o, averaging));
  if (perfOn) PerfControl(perf, "disable");
  if (perf.pid > 0) r.perf = StopPerf(perf);
  r.afterReadings = ReadAllocCounts(countFile);
  ok = ok && EscapeToMenu(c) >= 0;
  r.backAtMenu = ReadAllocCounts(countFile);
  r.ok = ok && LeaveProgram(c);
  if (!ok) StopChild(c, 0);
  RemoveScratchDir(dir);
  return r;
}

struct StraceResult {
  bool ok = false;
  Window w;
  StraceCounts counts;
};

StraceResult StraceRun(const Options& o, unsigned averaging) {
  StraceResult r;
  std::string dir = MakeScratchDir();
  PtyChild c;
  if (!Prepare(c, dir, averaging, o.program, {})) return r;
  bool ok = ReachMainMenu(c) && EnterPolled(c, kWarmUpReadings);
  StraceSession s;
  ok = ok && StartStrace(s, c.pid, dir + "/strace.txt", [&c] { PumpChild(c, 1); });
  if (ok) MarkStart(c, r.w);
  ok = ok && RunWindow(c, r.w, std::max(1000L, ReadingsFor(o, averaging) / 20));
  if (s.pid > 0) r.counts = StopStrace(s, [&c] { PumpChild(c, 1); });
  ok = ok && EscapeToMenu(c) >= 0;
  r.ok = ok && LeaveProgram(c) && r.counts.ok;
  if (!ok) StopChild(c, 0);
  RemoveScratchDir(dir);
  return r;
}

void PrintPlain(const PlainResult& r, unsigned averaging, double boardRate) {
  const Window& w = r.w;
  double rate = w.Readings() / w.Seconds();
  std::printf("  readings per second     %10.0f  (%.0f readings in %.3f s)\n", rate, w.Readings(),
              w.Seconds());
  std::printf("  ideal from the bus      %10.0f  (1e6 / (12 us x %u))\n", IdealRate(averaging),
              averaging);
  std::printf("  achieved / ideal        %10.4f\n", rate / IdealRate(averaging));
  std::printf("  GetConv alone           %10.0f  (%.4f of ideal; the program reaches %.4f of it)\n",
              boardRate, boardRate / IdealRate(averaging), rate / boardRate);
  std::printf("  bytes per reading       %10.2f  reading only (cursor hide, value, state field)\n",
              w.BytesPerReading(kScanReading));
  std::printf("                          %10.2f  panel, spread over all readings\n",
              w.BytesPerReading(kScanPanel));
  std::printf("                          %10.2f  everything (kernel wchar: %.2f)\n",
              static_cast<double>(ScanTotal(w.end) - ScanTotal(w.start)) / w.Readings(),
              w.PerReading(w.ioStart.wchar, w.ioEnd.wchar));
  std::printf("  write-type calls/reading%10.4f  (/proc/<pid>/io syscw)\n",
              w.PerReading(w.ioStart.syscw, w.ioEnd.syscw));
  std::printf("  read-type calls/reading %10.4f  (/proc/<pid>/io syscr)\n",
              w.PerReading(w.ioStart.syscr, w.ioEnd.syscr));
  std::vector<double> ms = r.escapeMs;
  std::sort(ms.begin(), ms.end());
  if (!ms.empty())
    std::printf("  Escape to main menu     %10.1f ms median, %.1f ms max of %zu\n",
                ms[ms.size() / 2], ms.back(), ms.size());
}

void PrintCounted(const CountedResult& r) {
  std::printf(
      "  heap allocations        %10lld at the first main menu, %lld more over %.0f readings,"
      " %lld more by the main menu again\n",
      r.atMenu.Allocations(), r.afterReadings.Allocations() - r.atMenu.Allocations(),
      static_cast<double>(r.w.end.readings),
      r.backAtMenu.Allocations() - r.afterReadings.Allocations());
  if (!r.perf.ok) {
    std::printf("  system calls            perf unavailable: %s\n", r.perf.error.c_str());
    return;
  }
  std::printf(
      "  system calls/reading    %10.4f  (perf, kernel tracepoints; %.0f readings/s meanwhile)\n",
      r.perf.total / r.w.Readings(), r.w.Readings() / r.w.Seconds());
  for (const auto& [name, count] : r.perf.bySyscall)
    if (count > 0) std::printf("    %-22s%10.4f\n", name.c_str(), count / r.w.Readings());
}

void PrintStrace(const StraceResult& r) {
  std::printf("  strace -c cross-check   %10.4f calls/reading over %.0f readings\n",
              r.counts.total / r.w.Readings(), r.w.Readings());
  for (const auto& [name, count] : r.counts.bySyscall)
    std::printf("    %-22s%10.4f\n", name.c_str(), count / r.w.Readings());
}

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool more = i + 1 < argc;
    if (a == "--program" && more)
      o.program = argv[++i];
    else if (a == "--readings" && more)
      o.readings = std::atol(argv[++i]);
    else if (a == "--escapes" && more)
      o.escapes = std::max(1, std::atoi(argv[++i]));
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

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: q47_measure [--program PATH] [--averaging 1,16] [--readings N]\n"
                 "                   [--escapes K] [--no-perf] [--strace]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  bool allOk = true;
  for (unsigned averaging : o.averagings) {
    std::printf("averaging %u\n", averaging);
    double boardRate = BoardAloneRate(averaging);
    PlainResult plain = PlainRun(o, averaging);
    if (plain.ok)
      PrintPlain(plain, averaging, boardRate);
    else
      std::printf("  plain run failed\n");
    CountedResult counted = CountedRun(o, averaging);
    if (counted.ok)
      PrintCounted(counted);
    else
      std::printf("  counted run failed\n");
    allOk = allOk && plain.ok && counted.ok;
    if (!o.strace) continue;
    StraceResult traced = StraceRun(o, averaging);
    if (traced.ok)
      PrintStrace(traced);
    else
      std::printf("  strace run failed\n");
    std::fflush(stdout);
  }
  return allOk ? 0 : 1;
}
