/*
 * Turns a typed limit into a Limit and judges a CaptureSummary by it. ParseLimit works from left
 * to right: an optional input, the quantity's name, then the comparison, which sends the rest to
 * WithinTerms or BoundTerms. LimitPasses compares the value MeasuredValue picks and ignores the
 * input, a question LimitCovers answers. A Limit points to the typed text, which must outlive it.
 */
#include "capture/limits.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "capture/inputs.h"

namespace {

struct QuantityName {
  const char* name;
  LimitQuantity quantity;
};

constexpr QuantityName kQuantities[] = {
    {"mean", LimitQuantity::kMean},       {"sigma", LimitQuantity::kSigma},
    {"min", LimitQuantity::kMin},         {"max", LimitQuantity::kMax},
    {"p2p", LimitQuantity::kPeakToPeak},  {"eres", LimitQuantity::kEffRes},
    {"nfres", LimitQuantity::kNoiseFree},
};

// The quantity whose name `text` starts with, followed by one of "<=>".
const QuantityName* NameAt(const char* text) {
  for (const QuantityName& q : kQuantities) {
    size_t n = std::strlen(q.name);
    // The test of text[n] comes before strchr, which would also find the terminating null and let
    // a bare "mean" through.
    if (std::strncmp(text, q.name, n) == 0 && text[n] && std::strchr("<=>", text[n])) return &q;
  }
  return nullptr;
}

// A finite number filling [begin, end) exactly.
bool Number(const char* begin, const char* end, double& value) {
  if (begin == end) return false;
  if (*begin == '+') ++begin;  // from_chars takes a minus only
  auto [ptr, ec] = std::from_chars(begin, end, value);
  // Requiring ptr == end refuses trailing characters, as in "14bits"; isfinite refuses the inf and
  // nan that from_chars accepts.
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

bool Wrong(const char** problem, const char* what) {
  if (problem) *problem = what;
  return false;
}

// "V±T" or "V+-T" after '='; both signs are two bytes.
bool WithinTerms(const char* text, Limit& limit, const char** problem) {
  const char* sign = std::strstr(text, "\xC2\xB1");  // ± in UTF-8
  // A plus sign before the value does no harm: in "+2+-0" the first "+-" is the one after the 2.
  if (!sign) sign = std::strstr(text, "+-");
  if (!sign) return Wrong(problem, "after = a value, +- and a tolerance, such as mean=1.25+-0.01");
  const char* end = text + std::strlen(text);
  if (!Number(text, sign, limit.value)) return Wrong(problem, "the value before +- is no number");
  if (!Number(sign + 2, end, limit.tolerance) || limit.tolerance < 0.0)
    return Wrong(problem, "the tolerance after +- is no number of 0 or more");
  limit.test = LimitTest::kWithin;
  return true;
}

// "<=V" or ">=V" at `op`.
bool BoundTerms(const char* op, Limit& limit, const char** problem) {
  const char* end = op + std::strlen(op);
  // Here op[0] is '<' or '>', because NameAt admits only the three signs and ParseLimit sends '='
  // to WithinTerms.
  limit.test = op[0] == '<' ? LimitTest::kAtMost : LimitTest::kAtLeast;
  if (op[1] != '=') return Wrong(problem, "the comparison is <=, >= or = (bounds are inclusive)");
  if (!Number(op + 2, end, limit.value))
    return Wrong(problem, "the bound after the comparison is no number");
  return true;
}

}  // namespace

bool ParseLimit(const char* text, Limit& limit, const char** problem) {
  // The text is stored before the input prefix is skipped, so messages can show the limit whole.
  // On failure the limit stays partly filled.
  limit = Limit{LimitQuantity::kMean, LimitTest::kAtMost, 0.0, 0.0, text, -1, -1};
  Input input;
  int taken = ReadInputPair(text, input);
  // In "3/12:sigma<=1" the pair takes 4 characters and the colon one more. A colon without a valid
  // pair before it is reported here, not as an unknown quantity.
  if (taken > 0 && text[taken] == ':') {
    limit.channel = input.channel;
    limit.subChannel = input.subChannel;
    text += taken + 1;
  } else if (std::strchr(text, ':')) {
    return Wrong(problem, "the input before : is a channel/sub-channel such as 3/12");
  }
  const QuantityName* q = NameAt(text);
  if (!q) return Wrong(problem, "the quantity is one of mean, sigma, min, max, p2p, eres, nfres");
  limit.quantity = q->quantity;
  const char* op = text + std::strlen(q->name);
  if (*op == '=') return WithinTerms(op + 1, limit, problem);
  return BoundTerms(op, limit, problem);
}

bool LimitCovers(const Limit& limit, int channel, int subChannel) {
  return limit.channel < 0 || (limit.channel == channel && limit.subChannel == subChannel);
}

double MeasuredValue(const CaptureSummary& summary, LimitQuantity quantity) {
  switch (quantity) {
    case LimitQuantity::kMean:
      return summary.mean;
    case LimitQuantity::kSigma:
      return summary.stdDev;
    case LimitQuantity::kMin:
      return summary.minVolts;
    case LimitQuantity::kMax:
      return summary.maxVolts;
    case LimitQuantity::kPeakToPeak:
      return summary.peakToPeak;
    case LimitQuantity::kEffRes:
      return summary.effRes;
    case LimitQuantity::kNoiseFree:
      return summary.noiseFree;
  }
  return 0.0;
}

bool LimitPasses(const Limit& limit, const CaptureSummary& summary) {
  // Decided before any comparison, as an upper bound could otherwise be met by a summary of no
  // readings.
  if (summary.readings == 0) return false;
  double measured = MeasuredValue(summary, limit.quantity);
  switch (limit.test) {
    case LimitTest::kAtMost:
      return measured <= limit.value;
    case LimitTest::kAtLeast:
      return measured >= limit.value;
    case LimitTest::kWithin:
      // A measured NaN fails here and in the two bounds above, since comparisons with NaN are
      // false.
      return std::fabs(measured - limit.value) <= limit.tolerance;
  }
  return false;
}

bool InVolts(LimitQuantity quantity) {
  // A new quantity counts as volts unless it is excluded here.
  return quantity != LimitQuantity::kEffRes && quantity != LimitQuantity::kNoiseFree;
}
