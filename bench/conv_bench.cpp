// GetConv on the simulated board, against the time its bus allows.
//
// The simulated board spaces port accesses at least 1 us apart and needs
// 10 us from a command write to the ready bit. One conversion step of
// GetConv is: status reads 1 us apart until the ready bit shows (the tenth
// read after the write, 10 us on), the 32-bit data read and the command
// write that starts the next conversion: 12 accesses, 12 us. The status read
// that closes a reading falls inside the next conversion, so back-to-back
// readings of n conversions ideally take 12 n us.
#include <benchmark/benchmark.h>

#include "board/board.h"
#include "config/settings.h"

namespace {

constexpr double kIdealConversionUs = 12.0;

void BM_GetConv(benchmark::State& state) {
  settings.adc = 600;
  settings.controlCode = 0;
  settings.averaging = static_cast<uint32_t>(state.range(0));
  if (!ADInit(600, 0)) {
    state.SkipWithError("no simulated board at 600");
    return;
  }
  double sum = 0.0;
  for (auto _ : state) sum += GetConv();
  benchmark::DoNotOptimize(sum);
  double idealUs = kIdealConversionUs * static_cast<double>(state.range(0));
  state.counters["ideal_us"] = idealUs;
  // Ideal seconds per elapsed second: the fraction of the bus rate achieved.
  state.counters["of_ideal"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * idealUs * 1e-6, benchmark::Counter::kIsRate);
  state.counters["readings_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_GetConv)->Arg(1)->Arg(16)->Arg(256)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
