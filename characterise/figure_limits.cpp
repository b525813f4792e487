/*
 * Turns one typed limit into a FigureLimit and later tests measured figures against it.
 * ParseFigureLimit cuts the text from left to right into scope, name, operator and value, and
 * number helpers that must use up their whole piece refuse trailing characters. LimitCovers then
 * tells whether a row falls under the limit and FigurePasses whether its figure meets it; neither
 * changes the limit.
 */
#include "characterise/figure_limits.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool Number(const char* begin, const char* end, double& value) {
  if (begin == end) return false;
  if (*begin == '+') ++begin;  // from_chars takes a minus only
  // from_chars stops at the first character it can't use without reporting an error, so ptr == end
  // is what refuses "40uV"; isfinite turns away "inf" and "nan".
  auto [ptr, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

bool Whole(const char* begin, const char* end, int& value) {
  auto [ptr, ec] = std::from_chars(begin, end, value);
  return begin != end && ec == std::errc() && ptr == end && value >= 0;
}

// "16" or "3/12" before the colon.
bool Scope(const char* begin, const char* end, FigureLimit& limit) {
  const char* slash = static_cast<const char*>(std::memchr(begin, '/', end - begin));
  if (!slash) return Whole(begin, end, limit.scopeA);
  return Whole(begin, slash, limit.scopeA) && Whole(slash + 1, end, limit.scopeB);
}

bool Known(const char* name, const char* const* names) {
  for (; *names; ++names)
    if (std::strcmp(name, *names) == 0) return true;
  return false;
}

// The value after the operator: "V", or "V+-T" / "V±T" after '='.
bool Bound(const char* text, FigureLimit& limit) {
  const char* end = text + std::strlen(text);
  if (limit.test != FigureTest::kWithin) return Number(text, end, limit.value);
  // The UTF-8 sign is two bytes long, as "+-" is, so sign + 2 finds the tolerance for both:
  // "5+-0.5" gives 5 and 0.5.
  const char* sign = std::strstr(text, "\xC2\xB1");
  if (!sign) sign = std::strstr(text, "+-");
  if (!sign) return Number(text, end, limit.value);
  return Number(text, sign, limit.value) && Number(sign + 2, end, limit.tolerance) &&
         limit.tolerance >= 0.0;
}

}  // namespace

bool ParseFigureLimit(const char* text, const char* const* names, FigureLimit& limit,
                      const char*& why) {
  // The limit keeps the pointer, not a copy, so the typed text must outlive it.
  limit = FigureLimit{{}, -1, -1, FigureTest::kAtMost, 0.0, 0.0, text};
  const char* start = text;
  const char* colon = std::strchr(text, ':');
  if (colon) {
    if (!Scope(text, colon, limit)) return why = "the part before ':' is not a scope", false;
    start = colon + 1;
  }
  size_t nameLength = std::strcspn(start, "<>=");
  if (start[nameLength] == '\0') return why = "no <=, >= or =", false;
  // At most 15 characters fit: the array was zeroed above, so the name copied by memcpy keeps its
  // ending null.
  if (nameLength == 0 || nameLength >= sizeof limit.name) return why = "no figure named", false;
  std::memcpy(limit.name, start, nameLength);
  if (!Known(limit.name, names)) return why = "not a figure of this subcommand", false;
  const char* op = start + nameLength;
  const char* value = op + 1;
  if (std::strncmp(op, "<=", 2) == 0) {
    value = op + 2;
  } else if (std::strncmp(op, ">=", 2) == 0) {
    limit.test = FigureTest::kAtLeast;
    value = op + 2;
  } else if (*op == '=') {
    limit.test = FigureTest::kWithin;
  } else {
    return why = "the operator is not <=, >= or =", false;
  }
  if (!Bound(value, limit)) return why = "the value is not a number (or V+-T)", false;
  return true;
}

bool FigurePasses(const FigureLimit& limit, double measured) {
  if (std::isnan(measured)) return false;
  switch (limit.test) {
    case FigureTest::kAtMost:
      return measured <= limit.value;
    case FigureTest::kAtLeast:
      return measured >= limit.value;
    case FigureTest::kWithin:
      // "=V" leaves the tolerance at 0 and so asks for exact equality.
      return std::fabs(measured - limit.value) <= limit.tolerance;
  }
  return false;
}

bool LimitCovers(const FigureLimit& limit, int a, int b) {
  if (limit.scopeA < 0) return true;
  // "3" covers channel 3 with every b, "3/12" the pair (3, 12) alone.
  return limit.scopeA == a && (limit.scopeB < 0 || limit.scopeB == b);
}
