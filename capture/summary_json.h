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

// The program, its version, the subcommand, the start time, the board and
// its settings, where the readings came from (null: the board).
nlohmann::json RunJson(const char* started, uint32_t adc, uint32_t averaging, const char* from);

// The document in one line and a line feed, appended to `out`.
void AppendJson(OutFile& out, const nlohmann::json& document);
