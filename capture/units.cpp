/*
 * Parses numbers with std::from_chars, which accepts no leading space or plus sign. ParseDuration
 * and ParseRate share Scaled and differ only in their unit table; InRange narrows what WholeNumber
 * accepts.
 */
#include "capture/units.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

struct Unit {
  const char* name;
  double scale;
};

constexpr Unit kDurations[] = {{"", 1.0},    {"s", 1.0},    {"ms", 1e-3},
                               {"us", 1e-6}, {"min", 60.0}, {"h", 3600.0}};
constexpr Unit kRates[] = {{"", 1.0}, {"Hz", 1.0}, {"kHz", 1e3}, {"MHz", 1e6}};

// The number at the front of `text` times the scale of the unit that fills
// the rest exactly.
template <size_t N>
bool Scaled(const char* text, const Unit (&units)[N], double& value) {
  const char* end = text + std::strlen(text);
  double number;
  auto [ptr, ec] = std::from_chars(text, end, number);
  if (ptr == text || ec != std::errc()) return false;
  for (const Unit& unit : units) {
    // The unit must match the whole rest: "2min" gives 2 * 60 = 120, while "2 min" fails on its
    // space.
    if (std::strcmp(ptr, unit.name) != 0) continue;
    value = number * unit.scale;
    // from_chars also reads "inf" and "nan", which end here; value has been written even when this
    // returns false.
    return std::isfinite(value) && value > 0.0;
  }
  return false;
}

}  // namespace

bool ParseDuration(const char* text, double& seconds) {
  return Scaled(text, kDurations, seconds);
}

bool ParseRate(const char* text, double& hertz) {
  return Scaled(text, kRates, hertz);
}

bool WholeNumber(const char* text, uint64_t& value, bool hex) {
  int radix = 10;
  if (hex && (std::strncmp(text, "0x", 2) == 0 || std::strncmp(text, "0X", 2) == 0)) {
    text += 2;
    radix = 16;
  }
  const char* end = text + std::strlen(text);
  if (text == end) return false;
  auto [ptr, ec] = std::from_chars(text, end, value, radix);
  return ec == std::errc() && ptr == end;
}

bool InRange(const char* text, int low, int high, int& value) {
  uint64_t n;
  // low and high must not be negative, as the cast would turn -1 into the largest uint64_t.
  if (!WholeNumber(text, n) || n < static_cast<uint64_t>(low) || n > static_cast<uint64_t>(high))
    return false;
  value = static_cast<int>(n);
  return true;
}
