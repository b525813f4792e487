// The live view's histogram of a block's codes as horizontal bars: the
// codes from the block's lowest to its highest, grouped evenly into as many
// bars as there are rows. Pure functions.
#pragma once

#include <cstdint>

#include "capture/stats.h"
#include "scope/chart.h"

struct HistogramBar {
  int firstCode;  // the codes the bar counts, firstCode to lastCode
  int lastCode;
  uint64_t count;
};

// The bars of `stats`, the highest codes first, at most `rows`, each bar the
// same number of codes (the fewest that fit); returns how many (0 with no
// completed reading).
int HistogramBars(const CaptureStats& stats, HistogramBar* bars, int rows);

// A bar of `count` against the block's `largest`, `width` cells for the
// largest: whole cells of '#' in ASCII; in UTF-8 eighths of a cell (the
// left-hand block elements), so a bar of at least one reading shows at
// least one eighth. `out` gets `width` cells, blanks after the bar.
void DrawBar(uint64_t count, uint64_t largest, int width, Charset charset, char32_t* out);
