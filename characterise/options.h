// The command lines of "noise", "allan", "scan", "linearity" and "sine": capture's
// board, input and output options and each subcommand's own, read with
// getopt_long.
#pragma once

#include <cstddef>
#include <cstdint>

#include "capture/inputs.h"
#include "characterise/code_density.h"
#include "characterise/figure_limits.h"

enum class Subcommand { kNoise, kAllan, kScan, kLinearity, kSine };

constexpr int kMaxAveragings = 16;
constexpr uint64_t kDefaultNoiseReadings = 4096;
constexpr uint64_t kDefaultScanReadings = 512;
constexpr double kDefaultAllanRate = 1000.0;
constexpr double kDefaultAllanSeconds = 60.0;
constexpr double kDefaultSineSeconds = 5.0;

struct CharOptions {
  Subcommand command;
  uint64_t readings = 0;   // 0: the subcommand's default
  double seconds = 0.0;    // allan, sine: the record's length (0: the default)
  double rate = 0.0;       // allan: readings a second (0: the default); sine: 0 unpaced
  double frequency = 0.0;  // sine: the sine's known frequency (0: found by the fit)
  int channel = -1;        // -1: the settings' own
  int subChannel = -1;
  int averaging = -1;
  int averagings[kMaxAveragings];  // noise: the list, ascending
  int averagingCount = 0;
  InputList inputs;   // --input: scan's set, or one input for the others
  uint32_t base = 0;  // 0: the settings' own
  bool detrend = false;
  TestSignal signal = TestSignal::kSine;
  const char* from = nullptr;    // a CSV written by capture or these subcommands
  const char* output = nullptr;  // the readings as CSV
  const char* plot = nullptr;
  FigureLimit limits[kMaxFigureLimits];
  int limitCount = 0;
  bool json = false;
  bool quiet = false;
  bool help = false;
  bool version = false;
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

// The subcommand's name: "noise", "allan", "scan", "linearity" or "sine".
const char* CommandName(Subcommand command);
