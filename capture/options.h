// The options every subcommand that reads the board shares (the board, the
// inputs, the length and pace of a run, the outputs, the limits), in one
// table read with getopt_long, into which each subcommand merges its own.
#pragma once

#include <getopt.h>

#include <cstddef>
#include <cstdint>

#include "board/generator.h"
#include "capture/inputs.h"
#include "capture/limits.h"

constexpr int kMaxLimits = 32;
constexpr uint64_t kDefaultReadings = 1000;

// The separated-values forms of the readings (capture/csv.h); --format
// names an output module (capture/output_module.h), which may be one.
enum class RowFormat { kCsv, kTsv, kNdjson };

struct CaptureOptions {
  uint64_t readings = kDefaultReadings;  // 0: until Ctrl-C (--continuous, -n 0) or for `seconds`
  double seconds = 0.0;                  // above 0: capture for this long instead of a count
  bool continuous = false;               // until Ctrl-C or SIGTERM, which then end it normally
  bool countGiven = false;               // --readings or --continuous was typed
  double rate = 0.0;  // readings a second on a fixed grid; 0 as fast as the bus allows
  int channel = -1;   // -1: the settings' own
  int subChannel = -1;
  InputList inputs;  // --input; none given: the one of channel and subChannel
  int averaging = -1;
  int settle = -1;    // --settle: conversions thrown away after a switch of input; -1 the default
  uint32_t base = 0;  // 0: the settings' own
  const char* output = nullptr;
  const char* plot = nullptr;
  const char* from = nullptr;  // a capture file to read instead of the board, "-" standard input
  const char* format = "csv";  // the id of the readings' output module
  bool json = false;           // the summary as one JSON document on standard output
  bool plotLog = false;        // the plot's count axis logarithmic
  bool noHeader = false;       // the rows without the comment lines and the column names
  Limit limits[kMaxLimits];
  int limitCount = 0;
  bool quiet = false;
  bool floatingBus = false;     // q47-sim's empty addresses read 0xFF
  SignalGenerators generators;  // q47-sim's --generator, each on its input
  bool help = false;
  bool version = false;
};

// The keys of the shared options: their short letters, and 256 up for the
// long-only ones. A subcommand's own long-only options take keys from
// kFirstOwnOption up; its own short letters must not be one of these.
enum SharedOption {
  kOptReadings = 'n',
  kOptSeconds = 's',
  kOptChannel = 'c',
  kOptSubChannel = 'e',
  kOptInput = 'i',
  kOptAveraging = 'a',
  kOptBase = 'b',
  kOptOutput = 'o',
  kOptPlot = 'p',
  kOptLimit = 'l',
  kOptQuiet = 'q',
  kOptRate = 'r',
  kOptFrom = 'f',
  kOptHelp = 'h',
  kOptContinuous = 256,
  kOptFormat,
  kOptJson,
  kOptPlotLog,
  kOptNoHeader,
  kOptFloatingBus,
  kOptGenerator,
  kOptVersion,
  kOptSettle,
};
constexpr int kFirstOwnOption = 400;

// Conversions thrown away after each switch of input, unless --settle says:
// the first one kept then samples about 30 us after the switch, 15 of the
// simulated multiplexer's 2 us time constants.
constexpr int kDefaultSettle = 2;
constexpr int kMostSettle = 65536;

// The highest paced rate, readings a second.
constexpr double kMostRate = 1e6;

// A subcommand's own part of the table, merged into the shared one.
struct OwnOptions {
  const char* subcommand;     // its name, for the refusal of a shared option
  const char* shortOptions;   // its own short letters, getopt style ("" for none)
  const option* longOptions;  // its own, ended by a zero entry (null for none)
  const int* refused;         // shared keys it cannot apply, ended by 0 (null for none)
  // Takes an own option, or a shared one the subcommand reads its own way
  // (asked first for every key): 1 taken, 0 left to the shared table, -1 a
  // bad value with a one-line message in `error`. Null: none.
  int (*take)(void* context, int key, const char* value, char* error, size_t errorSize);
  void* context;
};

// Fills `options` from argv[1..argc-1] (argv[0] names the subcommand) with
// the shared table and `own` merged: every shared option with one meaning
// and one message, a refused one answered "option '--x': not taken by
// noise (see --help)", then the checks across options. False on a bad
// option or value, with a one-line message naming it in `error`. Touches
// nothing else.
bool ParseOptions(const OwnOptions& own, int argc, char** argv, CaptureOptions& options,
                  char* error, size_t errorSize);

// The one message for a bad value: "--name 'value': expected" in `error`;
// returns -1, as an OwnOptions take does for a bad value.
int OptionValueError(const char* longName, const char* value, const char* expected, char* error,
                     size_t errorSize);

// Capture's own: the shared table alone.
bool ParseCaptureOptions(int argc, char** argv, CaptureOptions& options, char* error,
                         size_t errorSize);

// Appends the lines of --help for the shared options to `text`, without
// those `refused` names (null: none), with `limitHelp` for --limit (whose
// figures are the subcommand's), --floating-bus and --generator only where
// the board is simulated.
void AppendSharedHelp(const int* refused, const char* limitHelp, char* text, size_t size);

// The lines of --help on the exit statuses, the same for every subcommand.
extern const char kExitStatusHelp[];

// The text --help prints, for `program` ("q47" or "q47-sim").
void CaptureUsage(const char* program, char* text, size_t size);
