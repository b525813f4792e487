// A capture file as a capture from before the code_sum column wrote it:
// the same readings, their conversions' sums not known.
#pragma once

#include <string>

// `csv` (capture's CSV, its header lines and its rows) without the
// code_sum column; as it was when it has none.
std::string WithoutCodeSums(const std::string& csv);
