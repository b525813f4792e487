// The noise statistics of the readings, taken over blocks of 40: each full
// block publishes its mean, standard deviation and effective resolution.
#pragma once

#include "board/board.h"

constexpr int kBlockSize = 40;
// The converter's resolution in bits.
constexpr int kFullScaleBits = 16;

struct BlockStats {
  double samples[kBlockSize];  // the current block's readings, slot k at [k - 1]
  int count = 1;               // the slot the next reading goes into, 1 to 40
  double sum = 0.0;            // of the readings in the current block
  double mean = 0.0;           // of the last completed block, volts
  double stdDev = 0.0;         // population deviation of that block, volts
  double effRes = 0.0;         // its effective resolution, a whole or half bit count
};

// The program-wide block record; nothing resets it.
extern BlockStats blockStats;

// Adds one reading (time-outs included); the 40th of a block publishes mean,
// stdDev and effRes and starts a new block. Otherwise the published values
// stay as they are.
void UpdateBlockStats(BlockStats& stats, double reading);

// 16 bits less those a standard deviation of `stdDev` volts takes up: a whole
// or half bit count, 16.0 for a deviation below one count.
double EffectiveResolution(double stdDev);
