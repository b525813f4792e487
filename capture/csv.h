// The capture's CSV: a header line, then one row per reading.
#pragma once

#include <cstdint>

#include "capture/out_file.h"

struct CsvRow {
  uint64_t index;  // from 0
  double seconds;  // since the start
  int channel;
  int subChannel;
  uint32_t averaging;
  double volts;
  int code;  // kNoCode for a time-out, written as an empty field
  int digitalInput;
};

void WriteCsvHeader(OutFile& out);

// One row, volts with six decimals and seconds to the microsecond.
// Allocates nothing.
void WriteCsvRow(OutFile& out, const CsvRow& row);
