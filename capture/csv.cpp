/*
 * Turns readings into text rows, and a run's settings into the lines that precede them. WriteRow
 * builds a row in a TextLine, through one builder for CSV and TSV and another for NDJSON, and
 * passes it on with a single Append. The column names stand both in kColumns and as the keys in
 * Object, so a new column has to go into both, and into Separated at the same position.
 */
#include "capture/csv.h"

#include <cmath>

#include "capture/stats.h"

namespace {

constexpr char kColumns[] =
    "index,seconds,channel,sub_channel,averaging,volts,code,digital_input,end_seconds,code_sum";

void Separated(TextLine& line, RowFormat format, const CsvRow& row) {
  const char* sep = format == RowFormat::kTsv ? "\t" : ",";
  AddUnsigned(line, row.index);
  Add(line, sep);
  AddNanoseconds(line, row.startNs);
  Add(line, sep);
  AddInt(line, row.channel);
  Add(line, sep);
  AddInt(line, row.subChannel);
  Add(line, sep);
  AddUnsigned(line, row.averaging);
  Add(line, sep);
  AddFixed(line, row.volts, 6);
  Add(line, sep);
  // An unknown value leaves its field empty but keeps its separator, so the row still has ten
  // fields under the ten column names.
  if (row.code != kNoCode) AddInt(line, row.code);
  Add(line, sep);
  AddInt(line, row.digitalInput);
  Add(line, sep);
  if (row.endNs != kUnknownEnd) AddNanoseconds(line, row.endNs);
  Add(line, sep);
  if (row.codeSum != kUnknownSum) AddUnsigned(line, row.codeSum);
  Add(line, "\n");
}

void Object(TextLine& line, const CsvRow& row) {
  Add(line, "{\"index\":");
  AddUnsigned(line, row.index);
  Add(line, ",\"seconds\":");
  AddNanoseconds(line, row.startNs);
  Add(line, ",\"channel\":");
  AddInt(line, row.channel);
  Add(line, ",\"sub_channel\":");
  AddInt(line, row.subChannel);
  Add(line, ",\"averaging\":");
  AddUnsigned(line, row.averaging);
  Add(line, ",\"volts\":");
  AddFixed(line, row.volts, 6);
  Add(line, ",\"code\":");
  if (row.code != kNoCode)
    AddInt(line, row.code);
  else
    Add(line, "null");
  Add(line, ",\"digital_input\":");
  AddInt(line, row.digitalInput);
  Add(line, ",\"end_seconds\":");
  if (row.endNs != kUnknownEnd)
    AddNanoseconds(line, row.endNs);
  else
    Add(line, "null");
  Add(line, ",\"code_sum\":");
  if (row.codeSum != kUnknownSum)
    AddUnsigned(line, row.codeSum);
  else
    Add(line, "null");
  Add(line, "}\n");
}

// Three decimals, as ever, where they hold the rate exactly; else as many
// as it takes, so that the period read back is the one the run kept.
void AddRate(TextLine& line, double rate) {
  // 2000.5 gives 2000500, a whole number, and gets three decimals; 0.0625 gives 62.5 and goes to
  // AddShortest.
  if (rate * 1000.0 == std::round(rate * 1000.0))
    AddFixed(line, rate, 3);
  else
    AddShortest(line, rate);
}

}  // namespace

double ExactCodeOf(const CsvRow& row) {
  if (row.code == kNoCode) return kNoExactCode;
  // A sum of 10 over an averaging of 4 gives 2.5, where the code holds only 2.
  if (row.codeSum != kUnknownSum)
    return static_cast<double>(row.codeSum) / static_cast<double>(row.averaging);
  return row.averaging == 1 ? row.code : kNoExactCode;
}

void AddNanoseconds(TextLine& line, int64_t ns) {
  // Callers test for kUnknownEnd first, since its -1 would come out here as a time of zero.
  if (ns < 0) ns = 0;
  AddInt(line, ns / 1000000000);
  Add(line, ".");
  int64_t fraction = ns % 1000000000;
  // Pads the fraction to nine digits: 345678 gets three zeros, 000345678. Stopping before digit 1
  // gives a zero fraction eight zeros, and AddInt writes the ninth.
  for (int64_t digit = 100000000; digit > fraction && digit > 1; digit /= 10) Add(line, "0");
  AddInt(line, fraction);
}

std::string SettingsText(const RowsHeader& h) {
  std::string text =
      "adc " + std::to_string(h.adc) + ", averaging " + std::to_string(h.averaging) + ", inputs ";
  for (int i = 0; i < h.inputs->count; ++i)
    text += (i ? " " : "") + std::to_string(h.inputs->inputs[i].channel) + "/" +
            std::to_string(h.inputs->inputs[i].subChannel);
  return text;
}

void WriteRowsHeader(OutFile& out, RowFormat format, const RowsHeader& h) {
  if (format == RowFormat::kNdjson) return;  // rows alone, so that every line is a reading
  TextLine line;
  Add(line, "# ");
  Add(line, h.program);
  Add(line, "\n# started ");
  Add(line, h.started);
  Add(line, "\n# ");
  Append(out, line);
  std::string settings = SettingsText(h);  // 64 inputs do not fit in one line
  Append(out, settings.data(), settings.size());
  // The first part is already appended; without this reset it would be written again after the
  // settings.
  line.length = 0;
  Add(line, ", rate ");
  AddRate(line, h.rate);
  Add(line, "\n");
  for (const char* c = kColumns; *c; ++c)
    AddChars(line, *c == ',' && format == RowFormat::kTsv ? "\t" : c, 1);
  Add(line, "\n");
  Append(out, line);
}

void WriteRow(OutFile& out, RowFormat format, const CsvRow& row) {
  TextLine line;
  if (format == RowFormat::kNdjson)
    Object(line, row);
  else
    Separated(line, format, row);
  Append(out, line);
}
