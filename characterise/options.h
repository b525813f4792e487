// The command lines of "capture", "noise", "allan", "scan", "linearity" and
// "sine": the shared options of every subcommand that reads the board
// (capture/options.h), capture's alone, and each characterisation's own
// merged into them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "capture/options.h"
#include "characterise/code_density.h"
#include "characterise/figure_limits.h"

enum class Subcommand { kCapture, kNoise, kAllan, kScan, kLinearity, kSine };

constexpr int kMaxAveragings = 16;
constexpr uint64_t kDefaultNoiseReadings = 4096;
constexpr uint64_t kDefaultScanReadings = 512;
constexpr double kDefaultAllanRate = 1000.0;
constexpr double kDefaultAllanSeconds = 60.0;
constexpr double kDefaultSineSeconds = 5.0;

// The shared options with the same meaning as capture's, and the
// characterisations' own. A count not typed (countGiven false) is the
// subcommand's default; a characterisation's limits name its figures
// (figureLimits), capture's an input's statistics (limits).
struct CharOptions : CaptureOptions {
  Subcommand command = Subcommand::kCapture;
  int averagings[kMaxAveragings];  // noise: the list, ascending
  int averagingCount = 0;
  bool detrend = false;                   // allan
  TestSignal signal = TestSignal::kSine;  // linearity
  double frequency = 0.0;                 // sine: the sine's known frequency, 0 to find it
  FigureLimit figureLimits[kMaxFigureLimits];
  int figureLimitCount = 0;
};

// The subcommand named `name`; false for any other word.
bool SubcommandOf(const char* name, Subcommand& command);

// Fills `options` from argv[1..argc-1] (argv[0] names the subcommand,
// `command`). False on a bad option or value, with a one-line message
// naming it in `error`. Touches nothing else.
bool ParseCharOptions(Subcommand command, int argc, char** argv, CharOptions& options, char* error,
                      size_t errorSize);

// Reads "1,2,4,16" (1 to 256, ascending) into `averagings`.
bool ParseAveragingList(const char* text, int* averagings, int capacity, int& count);

// The text --help prints for `command`, for `program` ("q47" or "q47-sim").
void CharUsage(Subcommand command, const char* program, char* text, size_t size);

// The subcommand's name: "capture", "noise", "allan", "scan", "linearity" or "sine".
const char* CommandName(Subcommand command);
