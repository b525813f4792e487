/*
 * Partly orders its own copy and takes element size / 2: index 2 of four.
 */
#include "characterise/median.h"

#include <algorithm>

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}
