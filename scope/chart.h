// The live view's strip chart as a pure function: bins of readings and a
// scale in, cells out. Each text column is one bin, drawn as the span from
// its lowest to its highest reading with its mean marked beside it: in
// Unicode braille (2x4 dots a cell: the span in the left dot column, the
// mean in the right, four dots to a row) or in plain ASCII (one row a dot:
// '|' for the span, '*' at the mean, '-' where the whole bin is one row).
#pragma once

#include <cstdint>

#include "scope/picture.h"
#include "scope/scale.h"

enum class Charset { kAscii, kUtf8 };

// The readings that came within one column's time.
struct ChartBin {
  int count;  // completed readings; a time-out does not count
  int minCode;
  int maxCode;
  int64_t sumCodes;
  int digitalOn;  // of those readings, the ones that ended with the input on
  bool marker;    // the input or the averaging changed here
  bool joined;    // a wait (a pause, a prompt, the key summary) ended here:
                  // the time before it is not on the chart
};

// A rectangle of cells inside a larger grid, row-major: a cell is a Unicode
// code point, ' ' when blank, and a CellColour beside it.
struct CellArea {
  char32_t* cells;  // the top-left cell
  int stride;       // cells from one row to the next, in both grids
  int columns;
  int rows;
  uint8_t* colours = nullptr;  // the top-left cell's colour; null: none kept
};

// The colours the chart draws in: the band (each bin's span) apart from its
// mean, a reading at either end of the converter's range (code 0 or 65535)
// in red over both, the digital input where it is on in green.
constexpr uint8_t kBandColour = kColourCyan;
constexpr uint8_t kMeanColour = kColourYellow;
constexpr uint8_t kRangeEndColour = kColourRed;
constexpr uint8_t kDigitalOnColour = kColourGreen;

// Empty: no readings yet.
ChartBin EmptyBin();

// Counts one completed reading of `code` (0 to 65535), the digital input
// `digitalOn` (0 or 1) at its end.
void AddToBin(ChartBin& bin, int code, int digitalOn);

// Draws `count` bins into `area`, the newest (the last) in its rightmost
// column; older ones beyond its width are left out, columns with no bin and
// bins with no reading stay blank. Values beyond the scale are drawn on its
// edge. Colours as above: a cell with the mean's dot in the mean's, one
// with a range end's dot in red.
void DrawChart(const ChartBin* bins, int count, const VerticalScale& scale, Charset charset,
               const CellArea& area);

// The digital input along one row under the chart, a cell per bin aligned as
// DrawChart aligns them: on for the whole bin, off, or both ('#' '_' '+', or
// full, low and half blocks), green where it was on.
void DrawDigitalStrip(const ChartBin* bins, int count, Charset charset, const CellArea& area);

// The time axis under the chart: a line with ticks at its quarters, a
// marker ('^' or a triangle) under each bin where the input or the averaging
// changed, and a break ('~' or a wave) under each where a wait ended (the
// change's marker where both).
void DrawTimeAxis(const ChartBin* bins, int count, Charset charset, const CellArea& area);
