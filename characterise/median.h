// The median the figures take of spacings, durations and residuals.
#pragma once

#include <vector>

// The upper median of `values` (the middle one of an odd count, the higher
// of the two middle ones of an even count); 0 for none.
double Median(std::vector<double> values);
