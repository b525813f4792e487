// GetConv on the simulated board, against the time its bus allows
// (bench/bus_ideal.h).
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdint>

#include "bench/bus_ideal.h"
#include "board/board.h"
#include "board/sim_board.h"
#include "config/settings.h"
#include "posix/clock.h"

namespace {

// Busy for `ns`, as the program is between two readings.
void Work(int64_t ns) {
  int64_t end = MonotonicNanoseconds() + ns;
  while (MonotonicNanoseconds() < end) {
  }
}

bool SetUpBoard(benchmark::State& state, uint32_t averaging) {
  settings.adc = 600;
  settings.controlCode = 0;
  settings.averaging = averaging;
  if (ADInit(600, 0)) return true;
  state.SkipWithError("no simulated board at 600");
  return false;
}

// `startNs` is when the timed loop began: the loop's own clock, so the
// fraction of the ideal is a plain number rather than a rate. The board
// counts the conversions it was asked for since `startConversions`.
void ReportIdeal(benchmark::State& state, double idealUs, int64_t startNs,
                 uint64_t startConversions) {
  double elapsedUs = static_cast<double>(MonotonicNanoseconds() - startNs) / 1000.0;
  double iterations = static_cast<double>(state.iterations());
  double conversions = static_cast<double>(SimBoardConversions() - startConversions);
  state.counters["conversions_per_reading"] = conversions / iterations;
  state.counters["ideal_us"] = idealUs;
  state.counters["of_ideal"] = iterations * idealUs / elapsedUs;
  state.counters["readings_per_s"] = iterations * 1e6 / elapsedUs;
}

void BM_GetConv(benchmark::State& state) {
  if (!SetUpBoard(state, static_cast<uint32_t>(state.range(0)))) return;
  double sum = 0.0;
  uint64_t conversions = SimBoardConversions();
  int64_t start = MonotonicNanoseconds();
  for (auto _ : state) sum += GetConv();
  benchmark::DoNotOptimize(sum);
  ReportIdeal(state, kIdealConversionUs * static_cast<double>(state.range(0)), start, conversions);
}

BENCHMARK(BM_GetConv)->Arg(1)->Arg(16)->Arg(256)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Readings of one conversion with the given nanoseconds of other work between
// them: work that ends before the conversion started by the last command
// write is done costs only the phase of the status polls against it; past
// about 9 us it adds to every reading.
void BM_GetConvAfterWork(benchmark::State& state) {
  if (!SetUpBoard(state, 1)) return;
  double sum = 0.0;
  uint64_t conversions = SimBoardConversions();
  int64_t start = MonotonicNanoseconds();
  for (auto _ : state) {
    sum += GetConv();
    Work(state.range(0));
  }
  benchmark::DoNotOptimize(sum);
  ReportIdeal(state, kIdealConversionUs, start, conversions);
}

BENCHMARK(BM_GetConvAfterWork)
    ->Arg(0)
    ->Arg(1500)
    ->Arg(3000)
    ->Arg(4500)
    ->Arg(6000)
    ->Arg(7500)
    ->Arg(9000)
    ->Arg(10500)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
