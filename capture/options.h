// The command line of "capture", read with getopt_long. The options it
// shares with the other reading subcommands (the board, the inputs, the
// length and pace of a run, the outputs, the limits) are taken one at a
// time by TakeCaptureOption, so that a subcommand with options of its own
// parses them in the same loop.
#pragma once

#include <getopt.h>

#include <cstddef>
#include <cstdint>

#include "capture/inputs.h"
#include "capture/limits.h"

constexpr int kMaxLimits = 32;
constexpr uint64_t kDefaultReadings = 1000;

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
  uint32_t base = 0;  // 0: the settings' own
  const char* output = nullptr;
  const char* plot = nullptr;
  const char* from = nullptr;  // a capture file to read instead of the board, "-" standard input
  RowFormat format = RowFormat::kCsv;
  bool json = false;      // the summary as one JSON document on standard output
  bool plotLog = false;   // the plot's count axis logarithmic
  bool noHeader = false;  // the rows without the comment lines and the column names
  Limit limits[kMaxLimits];
  int limitCount = 0;
  bool quiet = false;
  bool floatingBus = false;  // q47-sim's empty addresses read 0xFF
  bool help = false;
  bool version = false;
};

// The shared options for getopt_long: the short letters (to put after a
// subcommand's own, none of which may clash) and the long table, ended by a
// zero entry. Keys of long-only options are 256 and above.
extern const char kCaptureShortOptions[];
extern const option kCaptureLongOptions[];

// Takes one shared option `key` with its value (getopt_long's optarg):
// 1 taken, 0 not a shared option, -1 a bad value with a one-line message
// naming it in `error`.
int TakeCaptureOption(int key, const char* value, CaptureOptions& options, char* error,
                      size_t errorSize);

// The checks across options once all are taken (--readings with --seconds,
// two outputs on standard output, a limit for an input not read, ...); false
// with the message in `error`. Fills `inputs` from --channel and
// --sub-channel when no --input was given (-1 where the settings decide).
bool CheckCaptureOptions(CaptureOptions& options, char* error, size_t errorSize);

// The message for getopt_long's '?' or ':' return, as capture words it.
void OptionError(int key, char** argv, char* error, size_t errorSize);

// Fills `options` from argv[1..argc-1] (argv[0] is "capture"). False on a
// bad option or value, with a one-line message naming it in `error`.
// Touches nothing else.
bool ParseCaptureOptions(int argc, char** argv, CaptureOptions& options, char* error,
                         size_t errorSize);

// The lines of --help for the shared options.
extern const char kCaptureOptionsHelp[];

// The text --help prints, for `program` ("q47" or "q47-sim").
void CaptureUsage(const char* program, char* text, size_t size);
