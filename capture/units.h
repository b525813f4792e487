// Numbers typed on a command line: whole numbers, durations such as 10s,
// 500ms, 2min, and rates such as 1kHz.
#pragma once

#include <cstdint>

// A whole decimal number, or hexadecimal after "0x" when `hex` allows it;
// false for anything else, an empty text or one that overflows.
bool WholeNumber(const char* text, uint64_t& value, bool hex = false);

// A whole decimal number from `low` to `high` into `value`; false otherwise
// (`value` then unchanged).
bool InRange(const char* text, int low, int high, int& value);

// Seconds from "N", "Ns", "Nms", "Nus", "Nmin" or "Nh" (N a decimal number,
// fractions allowed); false unless it is a finite number above 0.
bool ParseDuration(const char* text, double& seconds);

// Readings a second from "N", "NHz", "NkHz" or "NMHz"; false unless it is a
// finite number above 0.
bool ParseRate(const char* text, double& hertz);
