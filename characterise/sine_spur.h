// The largest spur in a spectrum of evenly spaced readings, through the
// 7-term Blackman-Harris window (side lobes below -180 dB, so a spur 150 dB
// under a neighbour is still seen; main lobe 8 bins either side).
#pragma once

#include <span>

// The window's name, as the figures print it.
constexpr const char* kSpectrumWindow = "7-term Blackman-Harris";
// Half the width of the window's main lobe, in bins of the record.
constexpr int kWindowLobeBins = 8;

struct Spur {
  bool found;        // the record had room beyond the excluded bins
  double frequency;  // Hz
  double amplitude;  // of a sine in the units of the values (peak)
};

// The window's weight of reading n of `size`: 1 in the middle, about 0 at
// both ends.
double BlackmanHarris7(long n, long size);

// The tallest peak of the windowed spectrum of `values` (readings
// `interval` seconds apart), leaving out the main lobes of 0 Hz and of
// `exclude` Hz; its amplitude from the window's coherent gain. The record is
// padded with zeros to at least twice its length (a power of two), so a
// spur between two bins loses at most 0.2 dB.
Spur LargestSpur(std::span<const double> values, double interval, double exclude);
