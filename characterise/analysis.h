// What every subcommand's analysis offers the run that feeds it readings,
// from the board or from a file: one set of these per subcommand (capture,
// noise, allan, scan, linearity, sine), chosen by the run.
#pragma once

#include <nlohmann/json.hpp>

#include "capture/out_file.h"
#include "capture/reading_loop.h"
#include "capture/session.h"
#include "capture/timing.h"
#include "characterise/options.h"
#include "characterise/reading.h"
#include "characterise/verdicts.h"

// What the run knows of its readings once they ended, for the reports.
struct RunRecord {
  const char* program;      // "q47-sim capture 1.0"
  const BoardSetup* setup;  // the board, its averaging (0 once a file's differ), the inputs read
  const Timing* timing;     // of every reading's start and end, on one clock from the run's start
  Ending ending;            // of the last stretch of readings; kComplete for a file read back
  int signal;               // the one that cut the run short, 0 when none did
  uint64_t taken;           // readings, time-outs included
  uint64_t planned;         // 0 for a timed or continuous run, or a file read back
  uint64_t timeouts;
  int64_t endNs;  // when the readings ended, since the run's start
};

struct Analysis {
  // Before the first reading; allocates all the hot path needs for the
  // inputs the run will read (none yet when they come from a file).
  void (*start)(const CharOptions& options, const InputList& inputs);
  // One reading, time-outs included. Allocates nothing.
  void (*add)(const CharReading& reading);
  // After the last reading: the figures. `record` stays valid until the
  // reports are written.
  void (*finish)(const RunRecord& record);
  // The table for standard output.
  void (*table)(OutFile& out);
  // The figures into the JSON document.
  void (*json)(nlohmann::json& doc);
  // The SVG picture; `footer` names the run.
  void (*plot)(OutFile& out, const char* footer);
  // Judges one --limit on a figure on every row it covers. Null: the
  // analysis takes no such limit.
  void (*judge)(Verdicts& verdicts, const FigureLimit& limit);
  // Judges the limits the analysis reads its own way (capture's, per
  // input), after those of `judge`. Null: none.
  void (*judgeOwn)(Verdicts& verdicts);
  // After finish and the limits: false when the readings cannot answer the
  // question (not judged, status 4), having said why in the table or JSON.
  // Null: they always can.
  bool (*answers)();
  // The report starts with the run's title ("Model Q47 at ADC 600: noise,
  // channel 3, sub-channel 12"), and the JSON document has it as "title".
  bool titled;
  // Judges every input it is given; else one, chosen from a file by -i
  // (or the first), the others refused or left aside.
  bool everyInput;
};

extern const Analysis kCaptureAnalysis;
extern const Analysis kNoiseAnalysis;
extern const Analysis kAllanAnalysis;
extern const Analysis kScanAnalysis;
extern const Analysis kLinearityAnalysis;
extern const Analysis kSineAnalysis;

// The analysis of `command`.
const Analysis& AnalysisOf(Subcommand command);
