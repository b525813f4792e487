/*
 * Checks UtcText against fixed moments around the epoch and leap days, against gmtime_r over five
 * centuries, and with a buffer too small for the whole text.
 */
#include "posix/utc_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>

namespace {

std::string Text(std::time_t seconds) {
  char text[kUtcTextSize];
  UtcText(seconds, text, sizeof text);
  return text;
}

TEST(UtcTextTest, NamedMoments) {
  struct Row {
    std::time_t seconds;
    const char* text;
  };
  const Row rows[] = {
      {0, "1970-01-01T00:00:00Z"},
      {-1, "1969-12-31T23:59:59Z"},
      {951'782'400, "2000-02-29T00:00:00Z"},    // a leap day of a century divisible by 400
      {4'107'542'399, "2100-02-28T23:59:59Z"},  // 2100 has no 29 February
      {4'107'542'400, "2100-03-01T00:00:00Z"},
      {1'798'246'400, "2026-12-26T00:53:20Z"},
      {253'402'300'799, "9999-12-31T23:59:59Z"},
  };
  for (const Row& row : rows) EXPECT_EQ(Text(row.seconds), row.text) << row.seconds;
}

// Every day from 1900 to 2400 at an odd second of it, against the C library.
TEST(UtcTextTest, AgreesWithGmtime) {
  constexpr std::int64_t kDay = 86'400;
  // Day -25567 is 1900-01-01 and the last one tried, 157053, is 2399-12-31.
  for (std::int64_t day = -25'567; day < 157'054; ++day) {
    // The time of day moves on by 7919 seconds with each day, so hours, minutes and seconds vary
    // as well: day 1 is tried at 02:11:59, day 2 at 04:23:58.
    std::time_t seconds = day * kDay + (day * 7'919) % kDay;
    tm utc;
    ASSERT_NE(gmtime_r(&seconds, &utc), nullptr);
    char expected[kUtcTextSize];
    strftime(expected, sizeof expected, "%Y-%m-%dT%H:%M:%SZ", &utc);
    ASSERT_EQ(Text(seconds), expected) << seconds;
  }
}

TEST(UtcTextTest, CutShortToItsBuffer) {
  // Eleven bytes hold the ten characters of the date and the terminating null.
  char text[11];
  UtcText(0, text, sizeof text);
  EXPECT_STREQ(text, "1970-01-01");
}

}  // namespace
