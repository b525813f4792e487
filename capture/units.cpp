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
    if (std::strcmp(ptr, unit.name) != 0) continue;
    value = number * unit.scale;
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
