// The number conversions of the settings file and the typed entries, as the
// scanf conversions "%u", "%d" and "%lf" read them: blanks skipped, a sign
// taken, text after the number ignored. Each returns false, the value left
// as it was, when the text holds no number at its start. Unlike scanf, a
// number out of range gives a defined value.
#pragma once

#include <cstdint>

// "%u": a negative number is taken modulo 2^32 (-1 gives 4294967295); the
// magnitude is first clamped to 4294967295, so a larger number gives
// 4294967295 (and its negative 1).
bool ScanUnsigned(const char* text, uint32_t& value);

// "%d": a number outside the signed 32-bit range is clamped to it.
bool ScanInt(const char* text, int32_t& value);

// "%lf": decimal or hexadecimal, exponent, "inf" and "nan" as strtod takes
// them; a magnitude too large gives infinity.
bool ScanDouble(const char* text, double& value);
