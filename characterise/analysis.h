// What every subcommand's analysis offers the run that feeds it readings,
// from the board or from a file: one set of these per subcommand (noise,
// allan, scan, linearity, sine), chosen by the run.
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
  // After finish and the limits: false when the readings cannot answer the
  // question (not judged, status 4), having said why in the table or JSON.
  // Null: they always can.
  bool (*answers)();
};

extern const Analysis kNoiseAnalysis;
extern const Analysis kAllanAnalysis;
extern const Analysis kScanAnalysis;
extern const Analysis kLinearityAnalysis;
extern const Analysis kSineAnalysis;
