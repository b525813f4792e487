// The readings as rows: CSV (the default), TSV or NDJSON. CSV and TSV start
// with comment lines (the program, the start time, the board's settings)
// and the column names; NDJSON with one object holding the same. Every row
// is one record of the output, so a row is never cut by a write.
#pragma once

#include <cstdint>
#include <string>

#include "capture/options.h"
#include "capture/out_file.h"

// A row's end when the file did not say (an older capture's rows).
constexpr int64_t kUnknownEnd = -1;
// A row's sum of codes when the file did not say (a time-out, an older
// capture's rows).
constexpr uint64_t kUnknownSum = UINT64_MAX;

struct CsvRow {
  uint64_t index;   // from 0
  int64_t startNs;  // since the start, when the reading began
  int channel;
  int subChannel;
  uint32_t averaging;
  double volts;
  int code;  // kNoCode for a time-out, written as an empty field (null in NDJSON)
  int digitalInput;
  int64_t endNs = kUnknownEnd;  // since the start, when the reading ended
  // The sum of the reading's `averaging` conversions' codes: the exact mean
  // is codeSum / averaging, where `code` is that mean rounded down.
  uint64_t codeSum = kUnknownSum;
};

// What a row's exact mean code stands as where it is not known.
constexpr double kNoExactCode = -1.0;

// The row's exact mean code, codeSum / averaging; its code where the
// averaging is 1 (the sum left out); kNoExactCode for a time-out or a sum
// not known.
double ExactCodeOf(const CsvRow& row);

// What the header says of the run.
struct RowsHeader {
  const char* program;  // "q47-sim capture 1.0"
  const char* started;  // ISO 8601 UTC
  uint32_t adc;
  uint32_t averaging;
  const InputList* inputs;
  double rate;  // 0 unpaced
};

// "adc 600, averaging 1, inputs 1/3 2/0": the settings every form of the
// rows states in its header (each adds its own ", rate ..."). Not for the
// hot path.
std::string SettingsText(const RowsHeader& header);

// The comment lines and the column names; nothing for NDJSON.
void WriteRowsHeader(OutFile& out, RowFormat format, const RowsHeader& header);

// One row, volts with six decimals and seconds to the nanosecond; the end
// and the sum of codes an empty field (null) when they are not known. Allocates nothing.
void WriteRow(OutFile& out, RowFormat format, const CsvRow& row);

// "12.000345678": nanoseconds as seconds with nine decimals, exactly.
void AddNanoseconds(TextLine& line, int64_t ns);
