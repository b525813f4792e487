#include "polled/block_stats.h"

#include <cmath>

BlockStats blockStats;

namespace {

void PublishBlock(BlockStats& stats) {
  double m = stats.sum / kBlockSize;
  double squares = 0.0;
  for (int k = 0; k < kBlockSize; ++k) {
    double d = m - stats.samples[k];
    squares += d * d;
  }
  stats.stdDev = std::sqrt(squares / kBlockSize);
  stats.effRes = EffectiveResolution(stats.stdDev);
  stats.mean = m;
  stats.sum = 0.0;
  stats.count = 1;
}

}  // namespace

// The deviation in counts is halved until it falls below one, with a half bit
// back when it ends below 0.75 after at least one halving.
double EffectiveResolution(double stdDev) {
  double x = stdDev * kCountsPerVolt;
  int n = 0;
  while (x >= 1.0) {
    ++n;
    x *= 0.5;
  }
  double bits = kFullScaleBits - n;
  if (x < 0.75 && n != 0) bits += 0.5;
  return bits;
}

void UpdateBlockStats(BlockStats& stats, double reading) {
  stats.samples[stats.count - 1] = reading;
  stats.sum += reading;
  if (stats.count != kBlockSize) {
    ++stats.count;
    return;
  }
  PublishBlock(stats);
}
