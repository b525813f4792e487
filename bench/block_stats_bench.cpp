// UpdateBlockStats: the cost one reading adds, and the cost of a block.
#include <benchmark/benchmark.h>

#include "polled/block_stats.h"

namespace {

// Readings that vary like a noisy input, so the deviation is not zero.
double Reading(int i) {
  return 0.25 + 0.000152588 * static_cast<double>((i * 7) % 5);
}

// Per reading, in steady state: 39 of 40 calls store and add, one completes.
void BM_UpdateBlockStatsReading(benchmark::State& state) {
  BlockStats stats;
  int i = 0;
  for (auto _ : state) {
    UpdateBlockStats(stats, Reading(i++));
    benchmark::DoNotOptimize(stats);
  }
}
BENCHMARK(BM_UpdateBlockStatsReading);

// One whole block of 40 readings per iteration.
void BM_UpdateBlockStatsBlock(benchmark::State& state) {
  BlockStats stats;
  for (auto _ : state) {
    for (int i = 0; i < kBlockSize; ++i) UpdateBlockStats(stats, Reading(i));
    benchmark::DoNotOptimize(stats);
  }
}
BENCHMARK(BM_UpdateBlockStatsBlock);

// The 40th reading alone: the mean, deviation and effective resolution.
void BM_UpdateBlockStatsCompleting(benchmark::State& state) {
  BlockStats stats;
  for (int i = 0; i < kBlockSize - 1; ++i) UpdateBlockStats(stats, Reading(i));
  double sum = stats.sum;
  for (auto _ : state) {
    stats.count = kBlockSize;
    stats.sum = sum;
    UpdateBlockStats(stats, Reading(kBlockSize - 1));
    benchmark::DoNotOptimize(stats);
  }
}
BENCHMARK(BM_UpdateBlockStatsCompleting);

}  // namespace
