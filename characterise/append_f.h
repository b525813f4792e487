// printf-style text appended to an output file, for the tables and the
// pictures written once a run has ended (never on the hot path).
#pragma once

#include "capture/out_file.h"

// Appends the formatted text, cut at 1023 bytes.
void AppendF(OutFile& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
