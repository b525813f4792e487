// GetConv on the simulated board, against the time its bus allows
// (bench/bus_ideal.h), and the board model's own cost per access.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdint>

#include "bench/bus_ideal.h"
#include "board/board.h"
#include "board/ports.h"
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

bool SetUpBoard(benchmark::State& state, uint32_t averaging, uint8_t input = 0) {
  settings.adc = 600;
  settings.controlCode = input;
  settings.averaging = averaging;
  if (ADInit(600, input)) return true;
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

// One conversion a reading of the input given by its command byte: the
// steady 0x00 and the test signals 0x3C to 0x3F cost the bus alike.
void BM_GetConvOfInput(benchmark::State& state) {
  if (!SetUpBoard(state, 1, static_cast<uint8_t>(state.range(0)))) return;
  double sum = 0.0;
  uint64_t conversions = SimBoardConversions();
  int64_t start = MonotonicNanoseconds();
  for (auto _ : state) sum += GetConv();
  benchmark::DoNotOptimize(sum);
  ReportIdeal(state, kIdealConversionUs, start, conversions);
}

BENCHMARK(BM_GetConvOfInput)
    ->ArgName("input")
    ->Arg(0x00)
    ->Arg(0x3C)
    ->Arg(0x3D)
    ->Arg(0x3E)
    ->Arg(0x3F)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The model's own work per access, the bus's wait left out: the board's
// clock is moved on before each access by the time the bus would have
// taken, so none waits. One conversion step a round: the status read, the
// 32-bit data read and the command write that starts the next conversion,
// of the input given, or alternately of it and 0x10 (a switch each time).
void BM_SimAccess(benchmark::State& state) {
  constexpr int64_t kAccessNs = 1000, kConversionNs = 10000;
  uint8_t input = static_cast<uint8_t>(state.range(0));
  bool alternate = state.range(1) != 0;
  uint32_t sum = 0;
  int64_t round = 0;
  int64_t start = MonotonicNanoseconds();
  for (auto _ : state) {
    SimBoardSkip(kConversionNs);
    sum += PortInB(600);
    SimBoardSkip(kAccessNs);
    sum += PortInD(601);
    SimBoardSkip(kAccessNs);
    PortOutB(600, alternate && (++round & 1) ? 0x10 : input);
  }
  benchmark::DoNotOptimize(sum);
  double elapsedNs = static_cast<double>(MonotonicNanoseconds() - start);
  state.counters["ns_per_access"] = elapsedNs / (3.0 * static_cast<double>(state.iterations()));
}

BENCHMARK(BM_SimAccess)
    ->ArgNames({"input", "switching"})
    ->Args({0x00, 0})
    ->Args({0x3C, 0})
    ->Args({0x3D, 0})
    ->Args({0x3E, 0})
    ->Args({0x3F, 0})
    ->Args({0x00, 1})
    ->UseRealTime()
    ->Unit(benchmark::kNanosecond);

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
