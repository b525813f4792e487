/*
 * Reads a number from the start of a text. The two integer conversions share one digit scanner,
 * which hands back a sign and a clamped magnitude, and each then fits these to its own range; the
 * floating one relies on strtod. Results are stored only after success.
 */
#include "config/scan.h"

#include <cctype>
#include <cstdlib>

namespace {

// The cast matters: isspace is undefined for a negative char. The terminating NUL is no blank, so
// the loop ends there.
const char* SkipBlanks(const char* text) {
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  return text;
}

// Reads an optional sign and the digits after it, the magnitude clamped to
// `limit`. False when no digit follows.
bool ScanMagnitude(const char* text, uint64_t limit, bool& negative, uint64_t& magnitude) {
  text = SkipBlanks(text);
  negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
  magnitude = 0;
  for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
    uint64_t digit = static_cast<uint64_t>(*text - '0');
    // Tested before multiplying, so nothing overflows. With limit 4294967295 and magnitude
    // 429496729, digit 5 still fits, while 6 gives the limit, which further digits keep.
    magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
  }
  return true;
}

}  // namespace

bool ScanUnsigned(const char* text, uint32_t& value) {
  bool negative;
  uint64_t magnitude;
  if (!ScanMagnitude(text, UINT32_MAX, negative, magnitude)) return false;
  uint32_t result = static_cast<uint32_t>(magnitude);
  // Unsigned subtraction wraps modulo 2^32: 300 becomes 4294966996.
  value = negative ? 0u - result : result;
  return true;
}

bool ScanInt(const char* text, int32_t& value) {
  bool negative;
  uint64_t magnitude;
  // One above INT32_MAX, so that an exact 2147483648 stays distinct from 2147483647.
  if (!ScanMagnitude(text, uint64_t{INT32_MAX} + 1, negative, magnitude)) return false;
  if (negative) {
    // INT32_MIN is chosen directly because its magnitude does not fit an int32_t to be negated.
    value = magnitude > uint64_t{INT32_MAX} ? INT32_MIN : -static_cast<int32_t>(magnitude);
  } else {
    value = magnitude > uint64_t{INT32_MAX} ? INT32_MAX : static_cast<int32_t>(magnitude);
  }
  return true;
}

bool ScanDouble(const char* text, double& value) {
  char* end;
  double result = std::strtod(text, &end);
  if (end == text) return false;
  value = result;
  return true;
}
