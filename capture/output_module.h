// The ways a run writes its readings, one module each, chosen by --format:
// the shape of libsigrok's output modules (an id, init, receive, cleanup),
// fed by the run one reading at a time through capture/outputs.h.
//
// A module writes only into the OutFile it is handed, whole records at a
// time (AppendOut), so a row is never cut by a write and every write is
// checked by the file; the run ends each record and flushes the header on a
// stream, so a module never does. It keeps no state between runs beyond what `init`
// sets up again. To add one: write its three functions in a file of its
// own, define its OutputModule there, and name it in kOutputModules.
#pragma once

#include "capture/csv.h"
#include "capture/out_file.h"

struct OutputModule {
  const char* id;           // the --format name: "csv"
  const char* description;  // one line for --help: "comma-separated, the default"
  // Before the first reading: what the format puts first (comment lines,
  // column names, a file header); `withHeader` false for --no-header,
  // where a format that cannot do without its header writes it anyway.
  void (*init)(OutFile& out, const RowsHeader& header, bool withHeader);
  // One reading. Allocates nothing and makes no system call of its own.
  void (*receive)(OutFile& out, const CsvRow& row);
  // After the last reading, before the file is closed: what the format puts
  // at the end or writes back into its header (counts, sizes). False when
  // that could not be written (out.error then says why). Null: nothing.
  bool (*cleanup)(OutFile& out);
  // The format holds evenly spaced samples, so it needs --rate (a rate a
  // second each input that is a whole number).
  bool paced;
};

// Every module, ended by null; the first is the default.
extern const OutputModule* const kOutputModules[];

// The module named `id`; null for none.
const OutputModule* FindOutputModule(const char* id);

// "csv, tsv or ndjson": the ids in order, for messages.
void OutputModuleIds(char* text, size_t size);
