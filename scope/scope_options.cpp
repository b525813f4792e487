/*
 * Turns the text of the view's own command-line options into a ScopeOptions, and steps the chart's
 * width for the keys. getopt_long matches names against the table and yields a key; the taker
 * switches on that key, hands the value to a parser and reports bad text through OptionValueError.
 * The time and trigger parsers write their outputs only on success, so a refused value leaves
 * those settings as they were.
 */
#include "scope/scope_options.h"

#include <getopt.h>

#include <charconv>
#include <cmath>
#include <cstring>

#include "capture/options.h"
#include "capture/units.h"

namespace {

// These are the `val` of the long option table and the cases of TakeScopeOption; a new option
// needs its entry in both.
enum ScopeKey {
  kTime = kFirstOwnOption,
  kTrigger,
  kHoldoff,
};

constexpr double kDefaultSecondsAcross = 10.0;
// Must stay ascending, as StepSecondsAcross takes the first match from either end.
constexpr double kWidths[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
// A width this near a bound is the bound (0.1 typed is not 0.1 exactly).
constexpr double kSlack = 1e-9;

// Volts from "N", "NV" or "NmV" (N a decimal number with its sign).
bool ParseVolts(const char* text, const char* end, double& volts) {
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(text, end, value);
  // from_chars also reads "inf" and "nan" as numbers, hence the finite test.
  if (ec != std::errc() || ptr == text || !std::isfinite(value)) return false;
  // What is left must be a whole unit: "120mV" stops at "mV" and gives 0.12, while "1kV" leaves
  // "kV" and fails.
  std::size_t rest = static_cast<std::size_t>(end - ptr);
  if (rest == 2 && std::strncmp(ptr, "mV", 2) == 0) {
    value /= 1000.0;
  } else if (!(rest == 0 || (rest == 1 && *ptr == 'V'))) {
    return false;
  }
  volts = value;
  return true;
}

}  // namespace

const option kScopeLongOptions[] = {
    {"time", required_argument, nullptr, kTime},
    {"trigger", required_argument, nullptr, kTrigger},
    {"holdoff", required_argument, nullptr, kHoldoff},
    {nullptr, 0, nullptr, 0},
};

const char kScopeOptionsHelp[] =
    "      --time SPAN       seconds across the chart: 0.1s to 1000s (10s; + and -\n"
    "                          step them)\n"
    "      --trigger LEVEL[:rising|falling]\n"
    "                        start in auto, sweeping from where the readings\n"
    "                          cross LEVEL (volts: 0, -1.5, 120mV) on that slope\n"
    "      --holdoff SPAN    after each sweep, let crossings go for this long\n";

ScopeOptions DefaultScopeOptions() {
  return ScopeOptions{kDefaultSecondsAcross, false, 0.0, TriggerSlope::kRising, 0.0};
}

bool ParseTimeSpan(const char* text, double& seconds) {
  double value;
  if (!ParseDuration(text, value)) return false;
  if (value < kLeastSecondsAcross * (1.0 - kSlack) || value > kMostSecondsAcross * (1.0 + kSlack))
    return false;
  seconds = value;
  return true;
}

bool ParseTriggerOption(const char* text, double& level, TriggerSlope& slope) {
  const char* colon = std::strchr(text, ':');
  const char* end = colon ? colon : text + std::strlen(text);
  double volts;
  if (!ParseVolts(text, end, volts) || std::fabs(volts) > kMostTriggerVolts) return false;
  TriggerSlope chosen = TriggerSlope::kRising;
  // "1:" has a colon but an empty slope, which matches neither word and fails.
  if (colon) {
    if (std::strcmp(colon + 1, "falling") == 0) {
      chosen = TriggerSlope::kFalling;
    } else if (std::strcmp(colon + 1, "rising") != 0) {
      return false;
    }
  }
  level = volts;
  slope = chosen;
  return true;
}

// Only the sign of `by` counts, with 0 going down. The slack keeps a width a rounding error below
// 0.2 from stepping up to 0.2 itself; a width between steps, such as 0.3, goes to 0.5 or 0.2.
double StepSecondsAcross(double seconds, int by) {
  if (by > 0) {
    for (double width : kWidths)
      if (width > seconds * (1.0 + kSlack)) return width;
  } else {
    for (int i = static_cast<int>(sizeof kWidths / sizeof kWidths[0]) - 1; i >= 0; --i)
      if (kWidths[i] < seconds * (1.0 - kSlack)) return kWidths[i];
  }
  return seconds;
}

int TakeScopeOption(void* context, int key, const char* value, char* error, std::size_t size) {
  ScopeOptions& options = *static_cast<ScopeOptions*>(context);
  switch (key) {
    case kTime:
      if (ParseTimeSpan(value, options.secondsAcross)) return 1;
      return OptionValueError("time", value, "a span from 0.1s to 1000s", error, size);
    case kTrigger:
      if (ParseTriggerOption(value, options.triggerLevel, options.slope)) {
        options.triggerSet = true;
        return 1;
      }
      return OptionValueError("trigger", value, "LEVEL[:rising|falling], LEVEL within +-5 V", error,
                              size);
    case kHoldoff:
      if (ParseDuration(value, options.holdoffSeconds) &&
          options.holdoffSeconds <= kMostSecondsAcross)
        return 1;
      return OptionValueError("holdoff", value, "a span up to 1000s", error, size);
    default:
      return 0;
  }
}
