// What every subcommand's analysis offers the run that feeds it readings,
// from the board or from a file: one set of these per subcommand (noise,
// allan, scan, linearity), chosen by the run.
#pragma once

#include <nlohmann/json.hpp>

#include "capture/out_file.h"
#include "characterise/options.h"
#include "characterise/reading.h"
#include "characterise/verdicts.h"

struct Analysis {
  // Before the first reading; allocates all the hot path needs.
  void (*start)(const CharOptions& options);
  // One reading, time-outs included. Allocates nothing.
  void (*add)(const CharReading& reading);
  // After the last reading: the figures.
  void (*finish)();
  // The table for standard output.
  void (*table)(OutFile& out);
  // The figures into the JSON document.
  void (*json)(nlohmann::json& doc);
  // The SVG picture; `footer` names the run.
  void (*plot)(OutFile& out, const char* footer);
  // Judges one limit on every row it covers.
  void (*judge)(Verdicts& verdicts, const FigureLimit& limit);
  // After finish: why the readings cannot answer the question (a sentence
  // saying what is wrong and what to do), or null when they were judged.
  // Null for an analysis that judges every record.
  const char* (*notJudged)();
};

extern const Analysis kNoiseAnalysis;
extern const Analysis kAllanAnalysis;
extern const Analysis kScanAnalysis;
extern const Analysis kLinearityAnalysis;
