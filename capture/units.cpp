/*
 * Parses numbers typed by a user, accepting a text only as a whole. Durations and rates go through
 * one template that differs only in its unit table, and InRange builds on WholeNumber.
 */
#include "capture/units.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "posix/scaled_number.h"

namespace {

constexpr UnitScale kDurations[] = {{"", 1.0},    {"s", 1.0},    {"ms", 1e-3},
                                    {"us", 1e-6}, {"min", 60.0}, {"h", 3600.0}};

// The number with its unit, above 0.
template <size_t N>
bool Positive(const char* text, const UnitScale (&units)[N], double& value) {
  // A local result leaves the caller's value untouched on failure.
  double scaled;
  if (!ScaledNumber(text, units, scaled) || scaled <= 0.0) return false;
  value = scaled;
  return true;
}

}  // namespace

bool ParseDuration(const char* text, double& seconds) {
  return Positive(text, kDurations, seconds);
}

bool ParseRate(const char* text, double& hertz) {
  return Positive(text, kHertzUnits, hertz);
}

bool WholeNumber(const char* text, uint64_t& value, bool hex) {
  int radix = 10;
  // std::from_chars does not accept the prefix itself, so it is skipped.
  if (hex && (std::strncmp(text, "0x", 2) == 0 || std::strncmp(text, "0X", 2) == 0)) {
    text += 2;
    radix = 16;
  }
  const char* end = text + std::strlen(text);
  if (text == end) return false;
  auto [ptr, ec] = std::from_chars(text, end, value, radix);
  // Trailing characters fail, but "12x" has by then stored 12 in `value`.
  return ec == std::errc() && ptr == end;
}

bool InRange(const char* text, int low, int high, int& value) {
  uint64_t n;
  // Both bounds have to be 0 or more, since a negative one turns into a huge unsigned number.
  if (!WholeNumber(text, n) || n < static_cast<uint64_t>(low) || n > static_cast<uint64_t>(high))
    return false;
  value = static_cast<int>(n);
  return true;
}
