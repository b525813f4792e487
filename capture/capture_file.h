// Reading back a file capture wrote (--from): its CSV, TSV or NDJSON rows,
// told apart line by line, with what its header says of the run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "capture/csv.h"

// What the file's header said; the defaults where it had none.
struct FileFacts {
  uint32_t adc;      // 0 when the file did not say
  double rate;       // 0 when unpaced or not said
  char started[40];  // "" when not said
};

// Takes each row as it is read; false stops the reading.
using FileRowSink = bool (*)(void* context, const CsvRow& row);

// Reads the rows of `name` ("-" for standard input) in order, each checked
// (fields in range, the code the volts give, indexes counting up from 0).
// False with "NAME, line N: what is wrong" (or why it cannot be read) in
// `error`. Allocates only for NDJSON lines.
bool ReadCaptureFile(const char* name, FileFacts& facts, FileRowSink sink, void* context,
                     char* error, size_t errorSize);

// Reads one CSV or TSV row (no line end) into `row`; null when good, else
// what is wrong. A pure function, for the reader and its tests.
const char* ParseSeparatedRow(const char* begin, const char* end, char separator, CsvRow& row);

// The same for one NDJSON row object.
const char* ParseJsonRow(const char* begin, const char* end, CsvRow& row);
