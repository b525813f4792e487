// The reports a run writes of its analysis, one module each, the way the
// readings have theirs (capture/output_module.h): the text for standard
// output, the JSON document of --json, and the SVG picture of --plot. Each
// writes what every run states (the title, the ending, the limits' verdicts)
// around what the analysis feeds it.
#pragma once

#include <cstdint>

#include "capture/out_file.h"
#include "characterise/analysis.h"

// What a report states besides the analysis's own figures.
struct ReportFacts {
  const Analysis* analysis;  // finished
  const CharOptions* options;
  const RunRecord* record;
  const char* title;        // "Model Q47 at ADC 600: noise, channel 3, sub-channel 12"
  const InputList* judged;  // the inputs the figures are of
  uint32_t averaging;       // the run's, 0 when it took several or none is known
  int status;               // the exit status the run ends with
};

struct ReportModule {
  const char* id;  // "text", "json", "svg"
  // Writes the whole report into `out`; the number of limits failed. The
  // same facts give the same bytes, so a report lost on the way can be
  // written again elsewhere.
  int (*write)(OutFile& out, const ReportFacts& facts);
};

// The title (unless --quiet or untitled), the analysis's table (unless
// --quiet), "interrupted after ..." when a signal cut the run short, and a
// line per limit.
extern const ReportModule kTextReport;
// One JSON document on one line (doc/q47.schema.json): the run's common
// part, the title, the analysis's figures and the limits' verdicts.
extern const ReportModule kJsonReport;
// The analysis's SVG picture, its footer naming the run.
extern const ReportModule kSvgReport;

// Judges every --limit of the options with the analysis into `verdicts`.
void JudgeLimits(const Analysis& analysis, const CharOptions& options, Verdicts& verdicts);
