// The live view's vertical scale: a round centre, ticks a round step apart
// (1, 2 or 5 times a power of ten, 0.1 mV to 5 V) and as many steps above
// and below the centre as the readings need. Pure functions.
#pragma once

#include <cstddef>

struct VerticalScale {
  double centre;  // volts, a whole number of steps
  double step;    // volts between two ticks; 0 for no scale yet
  int steps;      // ticks above the centre and as many below: the chart
                  // spans centre - steps * step to centre + steps * step
};

// The steps each side that a chart of `rows` text rows takes: a tick every
// four rows at least, 1 at the fewest.
int MaxScaleSteps(int rows);

// The smallest scale that holds `low` to `high` (volts) with at most
// `maxSteps` steps each side; the largest step where none does.
VerticalScale FitScale(double low, double high, int maxSteps);

// True when `scale` is set and spans `low` to `high`.
bool ScaleHolds(const VerticalScale& scale, double low, double high);

// The automatic scale: `current` while it holds the readings, has no more
// than `maxSteps` steps and the fitted scale's step is not two or more steps
// of the series finer (so the scale does not jump with the noise); else
// the fitted scale.
VerticalScale AutoScale(const VerticalScale& current, double low, double high, int maxSteps);

// The dot row (0 at the top, rows * dotsPerRow - 1 at the bottom) where
// `volts` is drawn on a chart of `rows` text rows: the top tick in the
// middle of the first row, the bottom tick in the middle of the last, the
// span between them (rows - 1) * dotsPerRow dots. Values beyond the chart
// are drawn on its edge.
int DotOfVolts(const VerticalScale& scale, double volts, int rows, int dotsPerRow);

// The label of a tick at `volts` on `scale`: volts for steps of 0.1 V and
// more, millivolts below, with the decimals the step needs ("-2.5 V",
// "4096.2 mV", "0.0 mV", never "-0"). Returns its length.
int FormatTick(const VerticalScale& scale, double volts, char* out, std::size_t size);
