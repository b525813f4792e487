// The characterisations on the simulated board against the time its bus
// allows (bench/bus_ideal.h), GetConv alone beside them in the same run,
// the analysis alone at each subcommand's default size, and the memory of
// a default linearity run.
//
//   q47_characterise_bench                   every benchmark (linearity at its
//                                            default count takes about 35 s)
//   q47_characterise_bench --memory          max RSS of q47-sim linearity at
//                                            its default count
//
// Nothing here asserts a time or a size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bus_ideal.h"
#include "board/board.h"
#include "capture/stats.h"
#include "characterise/analysis.h"
#include "characterise/code_density.h"
#include "characterise/run_engine.h"
#include "config/settings.h"
#include "testing/temp_dir.h"

namespace {

int64_t NowNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::string benchDir;

// One quiet run of the subcommand in this process; its exit status.
int RunQuiet(std::vector<std::string> args) {
  args.push_back("--quiet");  // nothing printed
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return RunAnalysis("q47-sim", static_cast<int>(args.size()), argv.data());
}

// Reports the run's time against `idealUs` of bus time.
void Report(benchmark::State& state, int64_t startNs, double idealUs) {
  double elapsedUs = static_cast<double>(NowNs() - startNs) / 1000.0;
  state.counters["of_ideal"] = idealUs * static_cast<double>(state.iterations()) / elapsedUs;
  state.counters["x_ideal_time"] = elapsedUs / (idealUs * static_cast<double>(state.iterations()));
}

// scan of 64 inputs at averaging 16, 512 readings each.
void BM_Scan64(benchmark::State& state) {
  int64_t start = NowNs();
  for (auto _ : state)
    if (RunQuiet({"scan", "-a", "16", "-n", "512"}) != 0) state.SkipWithError("status not 0");
  Report(state, start, 64.0 * 512 * kIdealConversionUs * 16);
}

// noise over 1, 4, 16 and 64 with `range(0)` readings each.
void BM_Noise(benchmark::State& state) {
  std::string n = std::to_string(state.range(0));
  int64_t start = NowNs();
  for (auto _ : state)
    if (RunQuiet({"noise", "--averagings", "1,4,16,64", "-n", n}) != 0)
      state.SkipWithError("status not 0");
  Report(state, start, static_cast<double>(state.range(0)) * 85 * kIdealConversionUs);
}

// linearity at averaging 1 over `range(0)` readings (0: the default count).
void BM_Linearity(benchmark::State& state) {
  uint64_t readings = state.range(0) ? state.range(0) : kDefaultDensityReadings;
  std::string n = std::to_string(readings);
  int64_t start = NowNs();
  for (auto _ : state) RunQuiet({"linearity", "-c", "3", "-e", "14", "-n", n});
  Report(state, start, static_cast<double>(readings) * kIdealConversionUs);
}

// allan paced at `range(0)` readings a second for 2 s: the spacing reached.
void BM_AllanPaced(benchmark::State& state) {
  std::string rate = std::to_string(state.range(0));
  int64_t start = NowNs();
  for (auto _ : state)
    if (RunQuiet({"allan", "--rate", rate, "-s", "2"}) != 0) state.SkipWithError("status not 0");
  double elapsed = static_cast<double>(NowNs() - start) / 1e9 / state.iterations();
  state.counters["x_record_time"] = elapsed / 2.0;
}

// GetConv alone at averaging `range(0)`, side by side with the runs.
void BM_GetConvAlone(benchmark::State& state) {
  long averaging = state.range(0);
  long readings = 20000 / averaging;
  settings.adc = 600;
  settings.averaging = static_cast<uint32_t>(averaging);
  settings.controlCode = 0;
  if (!ADInit(settings.adc, 0)) return state.SkipWithError("no simulated board");
  double sum = 0.0;
  int64_t start = NowNs();
  for (auto _ : state)
    for (long i = 0; i < readings; ++i) sum += GetConv();
  benchmark::DoNotOptimize(sum);
  Report(state, start, static_cast<double>(readings) * kIdealConversionUs * averaging);
}

// The analysis alone after `readings` synthetic readings: what it adds to
// a run once the readings are in.
void AnalysisAfter(benchmark::State& state, const Analysis& analysis, Subcommand command,
                   uint64_t readings, int inputs) {
  CharOptions options;
  options.command = command;
  options.readings = readings / inputs;
  options.rate = 1000;
  for (auto _ : state) {
    state.PauseTiming();
    analysis.start(options, InputList{});
    uint64_t seed = 47;
    for (uint64_t i = 0; i < readings; ++i) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      int input = static_cast<int>(i * inputs / readings);
      CharReading r{static_cast<double>(i) * 1e-3, input >> 4, input & 15, 1,
                    static_cast<int>(seed >> 48),  0,          -1.0};
      analysis.add(r);
    }
    state.ResumeTiming();
    analysis.finish(RunRecord{});
  }
}

void BM_AnalysisNoise(benchmark::State& s) {
  AnalysisAfter(s, kNoiseAnalysis, Subcommand::kNoise, 9 * 4096, 1);
}
void BM_AnalysisAllan(benchmark::State& s) {
  AnalysisAfter(s, kAllanAnalysis, Subcommand::kAllan, 60000, 1);
}
void BM_AnalysisScan(benchmark::State& s) {
  AnalysisAfter(s, kScanAnalysis, Subcommand::kScan, 64 * 512, 64);
}
void BM_AnalysisLinearity(benchmark::State& s) {
  AnalysisAfter(s, kLinearityAnalysis, Subcommand::kLinearity, kDefaultDensityReadings, 1);
}

// The sine test after 1,000,000 readings of a 13 Hz sine of 4.5 V with 2.2
// codes of noise: unpaced, 12 us apart (arg 0: the fits, no spectrum), or
// paced at 100,000 a second (arg 1: the fits and the spectrum).
void BM_AnalysisSine(benchmark::State& state) {
  const bool paced = state.range(0) != 0;
  CharOptions options;
  options.command = Subcommand::kSine;
  options.readings = 1000000;
  options.rate = paced ? 1e5 : 0.0;
  const double spacing = paced ? 1e-5 : 12e-6;
  for (auto _ : state) {
    state.PauseTiming();
    kSineAnalysis.start(options, InputList{});
    uint64_t seed = 47;
    for (uint64_t i = 0; i < options.readings; ++i) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      const double t = static_cast<double>(i) * spacing;
      const double noise = (static_cast<double>(seed >> 11) / 9007199254740992.0 - 0.5) * 7.6;
      const int code = static_cast<int>(std::lround(32768 + 29491 * std::sin(81.68 * t) + noise));
      kSineAnalysis.add(CharReading{t, 3, 11, 1, code, 0, t + 0.9 * spacing});
    }
    state.ResumeTiming();
    kSineAnalysis.finish(RunRecord{});
  }
}

BENCHMARK(BM_GetConvAlone)->Arg(1)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan64)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Noise)->Arg(512)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_AllanPaced)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_Linearity)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_AnalysisNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalysisAllan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalysisScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalysisLinearity)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalysisSine)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// q47-sim linearity at its default count, its maximum resident set.
int MeasureMemory() {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(benchDir.c_str()) != 0) _exit(127);
    execl(Q47_SIM_PATH, Q47_SIM_PATH, "linearity", "--quiet", "-c", "3", "-e", "14",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  int64_t start = NowNs();
  wait4(pid, &status, 0, &usage);
  double seconds = static_cast<double>(NowNs() - start) / 1e9;
  double ideal = static_cast<double>(kDefaultDensityReadings) * kIdealConversionUs / 1e6;
  std::printf("linearity, %llu readings: %.1f s (%.3f x the bus ideal %.1f s), max RSS %ld KiB\n",
              static_cast<unsigned long long>(kDefaultDensityReadings), seconds, seconds / ideal,
              ideal, usage.ru_maxrss);
  return WIFEXITED(status) && WEXITSTATUS(status) <= 1 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  benchDir = MakeTempDir("q47-characterise-bench-");
  int status = 0;
  if (argc == 2 && std::strcmp(argv[1], "--memory") == 0) {
    status = MeasureMemory();
  } else {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  RemoveTempDir(benchDir);
  return status;
}
