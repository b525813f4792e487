/*
 * Holds the table of output formats and looks them up by id. The separated formats share two
 * function templates that hand the work to WriteRowsHeader and WriteRow, while the others bring
 * their own module objects. Both lookups walk kOutputModules up to its null end, so a module
 * placed after the null would not be found.
 */
#include "capture/output_module.h"

#include <cstdio>
#include <cstring>

#include "capture/sigrok.h"
#include "capture/wav.h"

namespace {

// The format is a template argument because the function pointers in OutputModule have no
// parameter to carry it.
template <RowFormat format>
void SeparatedInit(OutFile& out, const RowsHeader& header, bool withHeader) {
  if (withHeader) WriteRowsHeader(out, format, header);
}

template <RowFormat format>
void SeparatedReceive(OutFile& out, const CsvRow& row) {
  WriteRow(out, format, row);
}

const OutputModule kCsvOutput{"csv",
                              "comma-separated, the default",
                              SeparatedInit<RowFormat::kCsv>,
                              SeparatedReceive<RowFormat::kCsv>,
                              nullptr,
                              false};
const OutputModule kTsvOutput{"tsv",
                              "tab-separated",
                              SeparatedInit<RowFormat::kTsv>,
                              SeparatedReceive<RowFormat::kTsv>,
                              nullptr,
                              false};
const OutputModule kNdjsonOutput{"ndjson",
                                 "one JSON object a line",
                                 SeparatedInit<RowFormat::kNdjson>,
                                 SeparatedReceive<RowFormat::kNdjson>,
                                 nullptr,
                                 false};

}  // namespace

const OutputModule* const kOutputModules[] = {&kCsvOutput, &kTsvOutput,    &kNdjsonOutput,
                                              &kWavOutput, &kSigrokOutput, nullptr};

const OutputModule* FindOutputModule(const char* id) {
  for (const OutputModule* const* m = kOutputModules; *m; ++m)
    if (std::strcmp((*m)->id, id) == 0) return *m;
  return nullptr;
}

void OutputModuleIds(char* text, size_t size) {
  text[0] = '\0';
  for (const OutputModule* const* m = kOutputModules; *m; ++m) {
    // `m[1]` looks one entry ahead: when that is the closing null, this id is the last and gets "
    // or ", as in "a, b or c".
    const char* joint = m == kOutputModules ? "" : (m[1] ? ", " : " or ");
    size_t used = std::strlen(text);
    // snprintf ends the text within `size`, so a short buffer cuts the list; `size` must be at
    // least 1.
    std::snprintf(text + used, size - used, "%s%s", joint, (*m)->id);
  }
}
