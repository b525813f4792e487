// The live view's sine: what each reading adds (kept on the bounded buffer,
// its crossing counted) and what the fit at the end of a block costs, on a
// block as q47-sim's bus gives it (83,000 readings of the 13 Hz sine, and
// of a steady input's noise, where the fit finds nothing).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "board/board.h"
#include "scope/periodic.h"

namespace {

constexpr int kBlockReadings = 83000;

PeriodicReadings readings;

double Volts(int i, double amplitude) {
  double t = static_cast<double>(i) / kBlockReadings;
  double noise = kVoltsPerCode * static_cast<double>((i * 7) % 5);
  return amplitude * std::sin(2 * std::numbers::pi * 13.0 * t) + noise;
}

void TakeBlock(double amplitude) {
  StartPeriodic(readings, 0.0, PeriodicHysteresis(-amplitude, amplitude));
  for (int i = 0; i < kBlockReadings; ++i)
    AddPeriodic(readings, static_cast<double>(i) / kBlockReadings, Volts(i, amplitude), false);
}

// One block's readings per iteration (the thinning included).
void BM_AddPeriodicBlock(benchmark::State& state) {
  for (auto _ : state) {
    TakeBlock(4.5);
    benchmark::DoNotOptimize(readings.count);
  }
  state.SetItemsProcessed(state.iterations() * kBlockReadings);
}
BENCHMARK(BM_AddPeriodicBlock)->Unit(benchmark::kMillisecond);

void BM_FitPeriodic(benchmark::State& state) {
  TakeBlock(state.range(0) ? 4.5 : 0.0);
  for (auto _ : state) benchmark::DoNotOptimize(FitPeriodic(readings));
}
BENCHMARK(BM_FitPeriodic)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
