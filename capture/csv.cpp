#include "capture/csv.h"

#include "capture/stats.h"

void WriteCsvHeader(OutFile& out) {
  Append(out, "index,seconds,channel,sub_channel,averaging,volts,code,digital_input\n");
}

void WriteCsvRow(OutFile& out, const CsvRow& row) {
  TextLine line;
  AddUnsigned(line, row.index);
  Add(line, ",");
  AddFixed(line, row.seconds, 6);
  Add(line, ",");
  AddInt(line, row.channel);
  Add(line, ",");
  AddInt(line, row.subChannel);
  Add(line, ",");
  AddUnsigned(line, row.averaging);
  Add(line, ",");
  AddFixed(line, row.volts, 6);
  Add(line, ",");
  if (row.code != kNoCode) AddInt(line, row.code);
  Add(line, ",");
  AddInt(line, row.digitalInput);
  Add(line, "\n");
  Append(out, line);
}
