// The summary as one JSON document (--json): the statistics per input, the
// limits with value and verdict, the timing, the board and settings, the
// program's version and the start time. Built with nlohmann::json; each
// part is a function so that a sibling subcommand adds its own beside them.
#pragma once

#include <nlohmann/json.hpp>

#include "capture/limits.h"
#include "capture/out_file.h"
#include "capture/reading_loop.h"
#include "capture/stats.h"
#include "capture/timing.h"

// Every figure of one input's summary, volts and codes.
nlohmann::json InputJson(const Input& input, const CaptureSummary& summary);

// One limit's verdict for one input: its text, input, quantity, measured
// value (null with no readings) and pass.
nlohmann::json LimitJson(const Limit& limit, const Input& input, const CaptureSummary& summary);

// The rate reached (and asked), the spacing, the missed deadlines, seconds.
nlohmann::json TimingJson(const Timing& timing, double rate);

// How the run ended: "complete", "interrupted", "board stopped",
// "write failed"; the readings taken and asked, the signal.
nlohmann::json EndingJson(Ending ending, int signal, uint64_t taken, uint64_t readings,
                          double seconds);

// What every subcommand's --json document starts with, the same keys for
// all (doc/q47.schema.json).
struct RunFacts {
  uint32_t adc;             // 0 when a file read back did not say
  const char* from;         // the file read back; null for the board
  uint32_t averaging;       // 0 when the run took several (noise) or no reading
  const InputList* inputs;  // the inputs read; null or empty when none is known
  double rate;              // readings a second asked; 0 unpaced
  uint64_t taken;           // readings, time-outs included
  uint64_t planned;         // 0 for a timed or continuous run, or a file read back
  uint64_t timeouts;
  int signal;  // the signal that cut the run short, 0 for none
  int status;  // the exit status the run ends with
};

// The document's common part: "program", "version", "subcommand",
// "started", "board" {"model", "adc"}, "from", "setup" {"averaging",
// "inputs", "rate_hz"}, "record" {"taken", "planned", "timeouts",
// "interrupted"}, "status". The caller adds "limits" and its figures.
nlohmann::json RunJson(const RunFacts& facts);

// The document in one line and a line feed, appended to `out`.
void AppendJson(OutFile& out, const nlohmann::json& document);
