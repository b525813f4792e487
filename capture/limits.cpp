#include "capture/limits.h"

#include <charconv>
#include <cmath>
#include <cstring>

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
    if (std::strncmp(text, q.name, n) == 0 && text[n] && std::strchr("<=>", text[n])) return &q;
  }
  return nullptr;
}

// A finite number filling [begin, end) exactly.
bool Number(const char* begin, const char* end, double& value) {
  if (begin == end) return false;
  if (*begin == '+') ++begin;  // from_chars takes a minus only
  auto [ptr, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

// "V±T" or "V+-T" after '='; both signs are two bytes.
bool WithinTerms(const char* text, Limit& limit) {
  const char* sign = std::strstr(text, "\xC2\xB1");  // ± in UTF-8
  if (!sign) sign = std::strstr(text, "+-");
  if (!sign) return false;
  const char* end = text + std::strlen(text);
  if (!Number(text, sign, limit.value) || !Number(sign + 2, end, limit.tolerance)) return false;
  limit.test = LimitTest::kWithin;
  return limit.tolerance >= 0.0;
}

}  // namespace

bool ParseLimit(const char* text, Limit& limit) {
  const QuantityName* q = NameAt(text);
  if (!q) return false;
  limit = Limit{q->quantity, LimitTest::kAtMost, 0.0, 0.0, text};
  const char* op = text + std::strlen(q->name);
  const char* end = op + std::strlen(op);
  if (std::strncmp(op, "<=", 2) == 0) return Number(op + 2, end, limit.value);
  if (std::strncmp(op, ">=", 2) == 0) {
    limit.test = LimitTest::kAtLeast;
    return Number(op + 2, end, limit.value);
  }
  if (*op == '=') return WithinTerms(op + 1, limit);
  return false;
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
  if (summary.readings == 0) return false;
  double measured = MeasuredValue(summary, limit.quantity);
  switch (limit.test) {
    case LimitTest::kAtMost:
      return measured <= limit.value;
    case LimitTest::kAtLeast:
      return measured >= limit.value;
    case LimitTest::kWithin:
      return std::fabs(measured - limit.value) <= limit.tolerance;
  }
  return false;
}

bool InVolts(LimitQuantity quantity) {
  return quantity != LimitQuantity::kEffRes && quantity != LimitQuantity::kNoiseFree;
}
