// A run's output files: the readings (--output), the plot (--plot) and the
// report (the summary, limits or JSON on standard output, or on standard
// error when a file takes standard output). Opened safely, never the same
// file twice, and emptied only once all of them could be opened.
#pragma once

#include "capture/options.h"
#include "capture/out_file.h"
#include "capture/output_module.h"

struct Outputs {
  OutFile rows;
  const OutputModule* rowsModule;  // --format's
  OutFile plot;
  OutFile report;
  const char* rowsName;  // null when not written
  const char* plotName;
  bool reportOnStderr;   // standard output is taken by the rows or the plot
  const char* readName;  // a file the run reads (--from), never to be written; null for none
  bool reportLost;       // the report could not be written where it went first
  bool rowsCreated;      // the file did not exist before this run opened it
  bool plotCreated;
};

// Opens --output and --plot of the options (each may be null). 0, or
// kExitUsage having said which file and why: one that cannot be opened, or
// the same file named twice (also through another name, or "-" and the
// file standard output is), or the file `readName` the run reads. Existing
// files are left as they were then, and a file this call created for one
// output is removed again when another fails, so none is left empty.
int OpenOutputs(Outputs& outputs, const CaptureOptions& options);

// The readings' output, through its module: what goes first (StartRows),
// one reading (PutRow: false once a write failed; allocates nothing), and
// the end (CloseRows: the module's end, then the file closed, false having
// said so when anything was lost). Each does nothing without --output.
void StartRows(Outputs& outputs, const RowsHeader& header, bool withHeader);
bool PutRow(Outputs& outputs, const CsvRow& row);
bool CloseRows(Outputs& outputs);

// Writes a report (the summary, the limits, a JSON document) with `writer`,
// which returns the number of limits failed, to the report's output; when
// standard output cannot take it, says so and writes it again on standard
// error, so that no verdict is lost (with reportLost set before, so that
// the copy states the status that loss gives). `written` false then.
using ReportWriter = int (*)(OutFile& out, void* context);
int WriteReport(Outputs& outputs, ReportWriter writer, void* context, bool& written);

// Closes `out`, named `name` in the message when anything was lost; false then.
bool CloseOutput(OutFile& out, const char* name);

// "the standard output" for "-", else the name itself.
const char* OutputName(const char* name);
