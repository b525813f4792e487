// The capture on the simulated board against the time its bus allows
// (bench/bus_ideal.h), with the CSV written to a file and without it, with
// GetConv alone beside it; the spacing of paced readings; a million-row
// file read back; and the memory of long captures.
//
//   q47_capture_bench                      readings/s as a fraction of the ideal,
//                                          the paced spacing, the read-back time
//   q47_capture_bench --memory N,M,...     max RSS of q47-sim capture over N, M
//                                          ... readings, each with its CSV
//
// Nothing here asserts a time or a size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bus_ideal.h"
#include "board/board.h"
#include "capture/csv.h"
#include "capture/exit_status.h"
#include "capture/out_file.h"
#include "capture/output_module.h"
#include "capture/reading_loop.h"
#include "capture/stats.h"
#include "capture/timing.h"
#include "characterise/run_engine.h"
#include "config/settings.h"
#include "posix/clock.h"
#include "testing/temp_dir.h"

namespace {

std::string benchDir;

// One capture of `readings` at `averaging`, quiet, the CSV into a file when
// `csv`; false when it did not end well.
bool Capture(long readings, long averaging, bool csv) {
  std::vector<std::string> args = {"capture",     "--quiet",
                                   "--readings",  std::to_string(readings),
                                   "--averaging", std::to_string(averaging)};
  if (csv) args.insert(args.end(), {"--output", benchDir + "/bench.csv"});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return RunAnalysis("q47-sim", static_cast<int>(args.size()), argv.data()) == kExitDone;
}

// Arguments: averaging, CSV written (1) or not (0). Each iteration is one
// capture of about a quarter of a second of the bus.
void BM_Capture(benchmark::State& state) {
  long averaging = state.range(0);
  long readings = 20000 / averaging;
  int64_t readingsTaken = 0;
  int64_t start = MonotonicNanoseconds();
  for (auto _ : state) {
    if (!Capture(readings, averaging, state.range(1) != 0)) {
      state.SkipWithError("the capture did not end with status 0");
      return;
    }
    readingsTaken += readings;
  }
  double elapsedUs = static_cast<double>(MonotonicNanoseconds() - start) / 1000.0;
  double idealUs = kIdealConversionUs * static_cast<double>(averaging);
  state.counters["readings_per_s"] = static_cast<double>(readingsTaken) * 1e6 / elapsedUs;
  state.counters["of_ideal"] = static_cast<double>(readingsTaken) * idealUs / elapsedUs;
}

// The same readings with nothing else done, side by side in the same run.
void BM_GetConvAlone(benchmark::State& state) {
  long averaging = state.range(0);
  long readings = 20000 / averaging;
  settings.adc = 600;
  settings.averaging = static_cast<uint32_t>(averaging);
  settings.controlCode = 0;
  if (!ADInit(settings.adc, 0)) {
    state.SkipWithError("no simulated board");
    return;
  }
  double sum = 0.0;
  int64_t start = MonotonicNanoseconds();
  for (auto _ : state)
    for (long i = 0; i < readings; ++i) sum += GetConv();
  benchmark::DoNotOptimize(sum);
  double elapsedUs = static_cast<double>(MonotonicNanoseconds() - start) / 1000.0;
  double taken = static_cast<double>(state.iterations() * readings);
  state.counters["readings_per_s"] = taken * 1e6 / elapsedUs;
  state.counters["of_ideal"] =
      taken * kIdealConversionUs * static_cast<double>(averaging) / elapsedUs;
}

BENCHMARK(BM_GetConvAlone)
    ->ArgName("averaging")
    ->Arg(1)
    ->Arg(16)
    ->Arg(256)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Capture)
    ->ArgNames({"averaging", "csv"})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({16, 1})
    ->Args({16, 0})
    ->Args({256, 1})
    ->Args({256, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Keeps each reading's start and end in the Timing `context`, as a run does.
bool KeepTiming(void* context, const Reading& r) {
  auto& timing = *static_cast<Timing*>(context);
  AddStart(timing, r.startNs);
  AddEnd(timing, r.startNs, r.endNs);
  return true;
}

// Paced readings through the capture's own loop at the rate given (Hz),
// averaging 1, a fifth of a second each: the spacing's standard deviation
// and largest gap in microseconds, the missed deadlines, and the rate reached
// as a fraction of the rate asked.
void BM_PacedReadings(benchmark::State& state) {
  double rate = static_cast<double>(state.range(0));
  settings.adc = 600;
  settings.averaging = 1;
  BoardSetup setup{600, 1, kDefaultSettle, {}, 0, true};
  setup.inputs.inputs[0] = Input{0, 0};
  setup.inputs.count = 1;
  if (!ADInit(600, 0)) {
    state.SkipWithError("no simulated board");
    return;
  }
  Progress progress;
  StartProgress(progress, false, 0, 0);
  LoopPlan plan{static_cast<uint64_t>(rate / 5), 0.0, false, rate};
  double sd = 0, gap = 0, reached = 0;
  uint64_t missed = 0;
  int runs = 0;
  for (auto _ : state) {
    LoopResult result;
    Timing timing;
    ResetTiming(timing);
    RunReadings(plan, setup, progress, KeepTiming, &timing, result);
    ReleaseStops();
    sd = std::max(sd, SpacingStdDev(timing) * 1e6);
    gap = std::max(gap, static_cast<double>(timing.largestGapNs) / 1000.0);
    reached += RateReached(timing) / rate;
    missed += MissedDeadlines(timing, PeriodNs(rate));
    ++runs;
  }
  state.counters["spacing_sd_us_worst"] = sd;
  state.counters["largest_gap_us"] = gap;
  state.counters["missed"] = static_cast<double>(missed);
  state.counters["of_rate"] = reached / runs;
}

BENCHMARK(BM_PacedReadings)
    ->ArgName("hz")
    ->Arg(10000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A capture file of `rows` rows as capture writes it, made once.
std::string RowsFile(long rows) {
  std::string path = benchDir + "/rows-" + std::to_string(rows) + ".csv";
  if (access(path.c_str(), F_OK) == 0) return path;
  static OutFile out;
  if (!OpenOutFile(out, path.c_str()) || !StartOutFile(out)) return "";
  InputList inputs;
  inputs.inputs[0] = Input{1, 3};
  inputs.count = 1;
  WriteRowsHeader(out, RowFormat::kCsv,
                  RowsHeader{"q47-sim capture bench", "2026-01-01T00:00:00Z", 600, 4, &inputs, 0});
  for (long i = 0; i < rows; ++i) {
    int code = 26470 + static_cast<int>((i * 7919) % 13);
    WriteRow(out, RowFormat::kCsv,
             CsvRow{static_cast<uint64_t>(i), i * 48000, 1, 3, 4, VoltsOfCode(code), code,
                    static_cast<int>(i & 1)});
  }
  return CloseOutFile(out) ? path : "";
}

// A paced capture file of `rows` readings in `format` (wav, sr), written
// through its output module as capture writes it, made once.
std::string PacedFile(long rows, const char* format) {
  std::string path = benchDir + "/paced-" + std::to_string(rows) + "." + format;
  if (access(path.c_str(), F_OK) == 0) return path;
  const OutputModule* module = FindOutputModule(format);
  static OutFile out;
  if (!module || !OpenOutFile(out, path.c_str()) || !StartOutFile(out)) return "";
  InputList inputs;
  inputs.inputs[0] = Input{1, 3};
  inputs.count = 1;
  module->init(out,
               RowsHeader{"q47-sim capture bench", "2026-01-01T00:00:00Z", 600, 4, &inputs, 20000},
               true);
  for (long i = 0; i < rows; ++i) {
    int code = 26470 + static_cast<int>((i * 7919) % 13);
    module->receive(
        out, CsvRow{static_cast<uint64_t>(i), i * 50000, 1, 3, 4, VoltsOfCode(code), code, 0});
  }
  bool good = !module->cleanup || module->cleanup(out);
  return CloseOutFile(out) && good ? path : "";
}

// --from over a file of a million rows: seconds per run, and the run's time
// as a fraction of one second. Arg 0 the CSV, 1 a WAV, 2 a sigrok session.
void BM_FromFile(benchmark::State& state) {
  static const char* const kFormats[] = {"csv", "wav", "sr"};
  long rows = state.range(0);
  std::string path =
      state.range(1) == 0 ? RowsFile(rows) : PacedFile(rows, kFormats[state.range(1)]);
  state.SetLabel(kFormats[state.range(1)]);
  if (path.empty()) {
    state.SkipWithError("the rows file could not be written");
    return;
  }
  for (auto _ : state) {
    std::vector<std::string> args = {"capture", "--quiet", "--from", path, "--limit", "sigma<=1"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int saved = dup(STDOUT_FILENO);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
    int status = RunAnalysis("q47-sim", static_cast<int>(args.size()), argv.data());
    dup2(saved, STDOUT_FILENO);
    close(saved);
    if (status != kExitDone) {
      state.SkipWithError("the file was not read back");
      return;
    }
  }
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_FromFile)
    ->ArgNames({"rows", "format"})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Args({1000000, 2})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The largest VmRSS seen in /proc/<pid>/status, in KiB; 0 once it is gone.
long VmRss(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/status";
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return 0;
  char line[256];
  long kib = 0;
  while (std::fgets(line, sizeof line, file))
    if (std::strncmp(line, "VmRSS:", 6) == 0) kib = std::atol(line + 6);
  std::fclose(file);
  return kib;
}

// q47-sim capture of `readings` with its CSV; prints its maximum resident
// set and the largest resident set sampled (every second) while it ran.
bool MeasureMemory(long readings) {
  std::string csv = benchDir + "/memory.csv";
  std::string count = std::to_string(readings);
  int64_t start = MonotonicNanoseconds();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(benchDir.c_str()) != 0) _exit(127);
    execl(Q47_SIM_PATH, Q47_SIM_PATH, "capture", "--quiet", "--readings", count.c_str(), "--output",
          csv.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  long highest = 0;
  int status = 0;
  rusage usage{};
  for (;;) {
    pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    long rss = VmRss(pid);
    if (rss > highest) highest = rss;
    usleep(done == 0 && MonotonicNanoseconds() - start < 1000000000 ? 100000 : 1000000);
  }
  double seconds = static_cast<double>(MonotonicNanoseconds() - start) / 1e9;
  std::printf("%10ld readings in %7.1f s: max RSS %6ld KiB, largest VmRSS seen %6ld KiB\n",
              readings, seconds, usage.ru_maxrss, highest);
  unlink(csv.c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int MemoryMain(const char* counts) {
  std::printf("q47-sim capture --readings N --output FILE, one run each:\n");
  bool ok = true;
  for (const char* p = counts; *p;) {
    char* end;
    long n = std::strtol(p, &end, 10);
    if (end == p || n <= 0) {
      std::fprintf(stderr, "--memory: a list of reading counts such as 100000,10000000\n");
      return 2;
    }
    ok = MeasureMemory(n) && ok;
    p = *end == ',' ? end + 1 : end;
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  benchDir = MakeTempDir("q47-capture-bench-");
  if (benchDir.empty()) return 1;
  int status = 0;
  if (argc == 3 && std::strcmp(argv[1], "--memory") == 0) {
    status = MemoryMain(argv[2]);
  } else {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  RemoveTempDir(benchDir);
  return status;
}
