// A number with a unit after it, as typed on a command line: "4.5V",
// "250mV", "1.5kHz", "500ms". The tables of units live with their users;
// the one of frequencies is shared by the rates and the signal generator.
#pragma once

#include <cstddef>

struct UnitScale {
  const char* name;  // "" for a bare number
  double scale;      // what one of this unit is in the base unit
};

inline constexpr UnitScale kHertzUnits[] = {{"", 1.0}, {"Hz", 1.0}, {"kHz", 1e3}, {"MHz", 1e6}};

// The decimal number at the front of `text` times the scale of the unit in
// units[0, count) that fills the rest exactly; false (value unchanged) when
// none does, there is no number, or the product is not finite.
bool ScaledNumber(const char* text, const UnitScale* units, std::size_t count, double& value);

template <std::size_t N>
bool ScaledNumber(const char* text, const UnitScale (&units)[N], double& value) {
  return ScaledNumber(text, units, N, value);
}
