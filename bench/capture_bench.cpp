// The capture on the simulated board against the time its bus allows
// (bench/bus_ideal.h), with the CSV written to a file and without it, with
// GetConv alone beside it, and the memory of long captures.
//
//   q47_capture_bench                      readings/s as a fraction of the ideal
//   q47_capture_bench --memory N,M,...     max RSS of q47-sim capture over N, M
//                                          ... readings, each with its CSV
//
// Nothing here asserts a time or a size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bus_ideal.h"
#include "board/board.h"
#include "capture/capture.h"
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
  return RunCapture("q47-sim", static_cast<int>(args.size()), argv.data()) == kExitDone;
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
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Capture)
    ->ArgNames({"averaging", "csv"})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({16, 1})
    ->Args({16, 0})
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
