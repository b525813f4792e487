/*
 * Checks the three number conversions through tables of texts, one parameterised suite for each.
 * Every row gives a text, whether a number should be found and the value expected afterwards. The
 * variable is preset to 77 before each call, so a row without a number also proves that a failed
 * conversion stores nothing. NaN has a test of its own, since it compares unequal even to itself.
 */
#include "config/scan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Rows that find no number expect this value back, so no row that finds one should use 77 as its
// result.
constexpr uint32_t kUntouched = 77;

// `value` is what the variable holds after the call, whether or not a number was found; `name`
// becomes part of the test's name, so it must be unique in its table and hold no blanks or
// punctuation.
struct UnsignedCase {
  const char* name;
  const char* text;
  bool found;
  uint32_t value;
};

class ScanUnsignedCases : public ::testing::TestWithParam<UnsignedCase> {};

TEST_P(ScanUnsignedCases, GivesTheNumberOrLeavesTheValue) {
  uint32_t value = kUntouched;
  EXPECT_EQ(ScanUnsigned(GetParam().text, value), GetParam().found);
  EXPECT_EQ(value, GetParam().value);
}

// The rows around the limit show that clamping comes before the sign: -99999999999999999999 is cut
// to 4294967295 and then negated modulo 2^32, which gives 1. The long run of zeros shows that the
// value, not the count of digits, triggers the clamp. A second sign or a blank after the sign
// leaves no digit where one must follow, so nothing is found.
INSTANTIATE_TEST_SUITE_P(
    Table, ScanUnsignedCases,
    ::testing::Values(UnsignedCase{"Plain", "600", true, 600},
                      UnsignedCase{"BlanksAndLineEnd", " \t 42\n", true, 42},
                      UnsignedCase{"PlusSign", "+7", true, 7},
                      UnsignedCase{"MinusOne", "-1", true, 4294967295u},
                      UnsignedCase{"NegativeModulo", "-300", true, 4294966996u},
                      UnsignedCase{"TrailingText", "12abc 5", true, 12},
                      UnsignedCase{"Largest", "4294967295", true, 4294967295u},
                      UnsignedCase{"OneTooLarge", "4294967296", true, 4294967295u},
                      UnsignedCase{"FarTooLarge", "99999999999999999999999", true, 4294967295u},
                      UnsignedCase{"MostNegative", "-4294967295", true, 1},
                      UnsignedCase{"NegativeTooLarge", "-99999999999999999999", true, 1},
                      UnsignedCase{"LeadingZeros", "000000000000000000000012", true, 12},
                      UnsignedCase{"Letters", "abc", false, kUntouched},
                      UnsignedCase{"Empty", "", false, kUntouched},
                      UnsignedCase{"BlanksOnly", "  \r\n", false, kUntouched},
                      UnsignedCase{"SignAlone", "-", false, kUntouched},
                      UnsignedCase{"TwoSigns", "+-5", false, kUntouched},
                      UnsignedCase{"BlankAfterSign", "- 5", false, kUntouched},
                      UnsignedCase{"DecimalPoint", "2.5", true, 2}),
    [](const auto& row) { return row.param.name; });

struct IntCase {
  const char* name;
  const char* text;
  bool found;
  int32_t value;
};

class ScanIntCases : public ::testing::TestWithParam<IntCase> {};

TEST_P(ScanIntCases, GivesTheNumberOrLeavesTheValue) {
  // Must match the 77 in the rows that find no number.
  int32_t value = 77;
  EXPECT_EQ(ScanInt(GetParam().text, value), GetParam().found);
  EXPECT_EQ(value, GetParam().value);
}

// Both sides of each limit matter: 2147483648 is clamped to INT32_MAX, while -2147483648 is in
// range and must come out exactly.
INSTANTIATE_TEST_SUITE_P(
    Table, ScanIntCases,
    ::testing::Values(IntCase{"Plain", "256", true, 256}, IntCase{"Negative", " -3x", true, -3},
                      IntCase{"Largest", "2147483647", true, INT32_MAX},
                      IntCase{"TooLarge", "2147483648", true, INT32_MAX},
                      IntCase{"Smallest", "-2147483648", true, INT32_MIN},
                      IntCase{"TooSmall", "-99999999999999999999", true, INT32_MIN},
                      IntCase{"Letters", "x1", false, 77}, IntCase{"Empty", "", false, 77}),
    [](const auto& row) { return row.param.name; });

struct DoubleCase {
  const char* name;
  const char* text;
  bool found;
  double value;
};

class ScanDoubleCases : public ::testing::TestWithParam<DoubleCase> {};

// The comparison is exact, so the finite values in the table are ones a double holds without
// rounding; infinities of the same sign compare equal.
TEST_P(ScanDoubleCases, GivesTheNumberOrLeavesTheValue) {
  double value = 77.0;
  EXPECT_EQ(ScanDouble(GetParam().text, value), GetParam().found);
  EXPECT_EQ(value, GetParam().value);
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// Out of range still counts as found: 1e999 gives infinity and 1e-999 gives zero. A lone point has
// no digit, so strtod takes nothing and the preset stays.
INSTANTIATE_TEST_SUITE_P(
    Table, ScanDoubleCases,
    ::testing::Values(
        DoubleCase{"Decimals", "10000.000000\r\n", true, 10000.0},
        DoubleCase{"BlanksSignTrailing", "  -2.5volts", true, -2.5},
        DoubleCase{"Exponent", "1.5e3", true, 1500.0}, DoubleCase{"Integer", "4", true, 4.0},
        DoubleCase{"TooLarge", "1e999", true, kInf},
        DoubleCase{"NegativeTooLarge", "-1e999", true, -kInf},
        DoubleCase{"TooSmall", "1e-999", true, 0.0}, DoubleCase{"Infinity", "inf", true, kInf},
        DoubleCase{"Letters", "abc", false, 77.0}, DoubleCase{"Empty", "", false, 77.0},
        DoubleCase{"PointAlone", ".", false, 77.0}),
    [](const auto& row) { return row.param.name; });

// The second call starts from a positive NaN, so the sign bit seen at the end can only come from
// reading "-nan".
TEST(ScanDoubleNotANumber, NanIsTakenWithItsSign) {
  double value = 0.0;
  EXPECT_TRUE(ScanDouble("nan", value));
  EXPECT_TRUE(std::isnan(value));
  EXPECT_FALSE(std::signbit(value));
  EXPECT_TRUE(ScanDouble("-nan", value));
  EXPECT_TRUE(std::isnan(value));
  EXPECT_TRUE(std::signbit(value));
}

}  // namespace
