/*
 * Splits a count of seconds into a calendar day and a time of day with chrono arithmetic, then
 * prints both through snprintf.
 */
#include "posix/utc_text.h"

#include <chrono>
#include <cstdio>

void UtcText(std::time_t seconds, char* text, std::size_t size) {
  using namespace std::chrono;
  sys_seconds moment{std::chrono::seconds{seconds}};
  // floor rounds towards the past, so -1 falls on 1969-12-31 with 86399 seconds left over,
  // 23:59:59; truncation would give day 0 and a negative time.
  sys_days day = floor<days>(moment);
  year_month_day date{day};
  hh_mm_ss<std::chrono::seconds> clock{moment - day};
  std::snprintf(text, size, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
}
