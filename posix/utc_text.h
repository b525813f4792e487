// A moment as ISO 8601 text in UTC, from the calendar's arithmetic alone.
#pragma once

#include <cstddef>
#include <ctime>

// Characters UtcText writes for the years 0 to 9999, with the terminating null.
constexpr std::size_t kUtcTextSize = 21;

// Writes `seconds` since the epoch as "2026-12-26T00:53:20Z" (proleptic
// Gregorian, no leap seconds) into `text` of `size` bytes, cut short if it
// does not fit. Reads no file: gmtime loads the time zone on its first
// call, and a program that holds a lent right calls this before it gives
// the right up.
void UtcText(std::time_t seconds, char* text, std::size_t size);
