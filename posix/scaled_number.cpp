/*
 * Reads the number with from_chars, which stops at the first character that cannot belong to it,
 * and compares all that is left with the unit names: "1.5kHz" leaves "kHz" and gives 1500.
 */
#include "posix/scaled_number.h"

#include <charconv>
#include <cmath>
#include <cstring>

bool ScaledNumber(const char* text, const UnitScale* units, std::size_t count, double& value) {
  const char* end = text + std::strlen(text);
  double number;
  auto [ptr, ec] = std::from_chars(text, end, number);
  if (ptr == text || ec != std::errc()) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (std::strcmp(ptr, units[i].name) != 0) continue;
    double scaled = number * units[i].scale;
    // from_chars also accepts "inf" and "nan"; they end here, as does a product that overflows.
    if (!std::isfinite(scaled)) return false;
    value = scaled;
    return true;
  }
  return false;
}
