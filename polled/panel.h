// Where polled mode puts things on the 80x24 screen, for its own drawing
// and for whatever reads the screen (the benchmarks' scan of the terminal's
// byte stream), and the printing of the block statistics panel.
#pragma once

#include "polled/block_stats.h"

// The readings, one a row from kFirstReadingRow to kLastReadingRow and then
// from the first again, each printed at kReadingColumn.
constexpr int kFirstReadingRow = 13;
constexpr int kLastReadingRow = 22;
constexpr int kReadingColumn = 2;
// The digital input's state field, "on " or "off".
constexpr int kDigitalInputColumn = 57;
constexpr int kDigitalInputRow = 4;
constexpr int kDigitalInputWidth = 3;
// What polled mode prints there, each with one Print: a reading, the
// header's label before the state field, and the state field with "on " or
// "off" (the benchmarks time the state's changes by these).
constexpr char kReadingFormat[] = "  %9.4lf";
constexpr char kDigitalInputLabel[] = "Digital input ";
constexpr char kDigitalInputFormat[] = "%s";
constexpr char kDigitalInputOn[] = "on ";
constexpr char kDigitalInputOff[] = "off";
// The panel: the extremes and the block statistics, from kPanelColumn on.
constexpr int kPanelColumn = 40;
constexpr int kPanelFirstRow = 14;
constexpr int kPanelLastRow = 20;

// Prints the three panel lines of the published values on rows 17, 19, 20.
void PrintBlockStats(const BlockStats& stats);
