// Reading back a file capture wrote (--from), or one another tool wrote from
// it: CSV, TSV or NDJSON rows, told apart line by line, with what the
// header says of the run. Nothing in the file is taken on trust: every
// number is checked against what it can mean, and a header that the rows
// contradict is refused.
#pragma once

#include <cstddef>
#include <cstdint>

#include "capture/csv.h"
#include "capture/inputs.h"

// What the file's header said; the defaults where it had none.
struct FileFacts {
  uint32_t adc;        // 0 when the file did not say
  uint32_t averaging;  // 0 when the file did not say
  double rate;         // 0 when unpaced or not said
  InputList inputs;    // none when the file did not say
  char started[40];    // "" when not said
};

// The latest start a record may give, in seconds (the span of a signed
// 64-bit count of nanoseconds, less a second).
constexpr int64_t kLatestRecordSeconds = INT64_MAX / 1000000000 - 1;

// Takes each row as it is read; false stops the reading.
using FileRowSink = bool (*)(void* context, const CsvRow& row);

// Reads the rows of `name` ("-" for standard input) in order, each checked
// (every field in its range, the volts those of the code, indexes rising,
// times never running backwards, the header's averaging, inputs and rate
// kept). False with "NAME, line N: what is wrong" (or why it cannot be
// read) in `error`. Allocates only for NDJSON lines.
bool ReadCaptureFile(const char* name, FileFacts& facts, FileRowSink sink, void* context,
                     char* error, size_t errorSize);

// The fields of a separated row in the order the column names gave; the
// file's own order when there are none.
struct ColumnOrder {
  int8_t field[16];  // each column's field, or -1 for a column that is not read
  int count;
  int fewest;  // fields a row may end after (capture's older rows lack the last columns)
};

// The order capture writes its columns in.
ColumnOrder DefaultColumns();

// Reads a line of column names into `order`; null when good, else what is
// wrong. A pure function, for the reader and its tests.
const char* ParseColumnNames(const char* begin, const char* end, char separator,
                             ColumnOrder& order);

// Reads one CSV or TSV row (no line end) into `row`; null when good, else
// what is wrong ("the volts: ..."). A pure function, for the reader and its
// tests.
const char* ParseSeparatedRow(const char* begin, const char* end, char separator,
                              const ColumnOrder& order, CsvRow& row);

// The same for one NDJSON row object.
const char* ParseJsonRow(const char* begin, const char* end, CsvRow& row);

// Seconds in any decimal form ("12.000345678", "1.555e-06", "3") into
// nanoseconds, rounded to the nearest; false when it is no such number or
// lies past kLatestRecordSeconds. Exact for nine decimals or fewer.
bool ParseSeconds(const char* begin, const char* end, int64_t& ns);
