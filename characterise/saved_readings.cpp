/*
 * Reads rows of readings back from CSV text. OpenSavedReadings must come first; NextSavedReading
 * then fetches a line into a buffer reused from row to row, skips what is not data and hands the
 * rest to ParseSavedRow, which accepts a row only if its fields pass their checks.
 * CloseSavedReadings frees that buffer.
 */
#include "characterise/saved_readings.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "capture/stats.h"

namespace {

// The next comma-separated field of [*at, end) into [begin, stop).
bool Field(const char*& at, const char* end, const char*& begin, const char*& stop) {
  // A position of end still yields one empty field, as after the comma of "1,"; end + 1 means that
  // nothing is left.
  if (at > end) return false;
  begin = at;
  const char* comma = static_cast<const char*>(std::memchr(at, ',', end - at));
  stop = comma ? comma : end;
  at = stop + 1;
  return true;
}

template <typename T>
bool Value(const char* begin, const char* end, T& value) {
  auto [ptr, ec] = std::from_chars(begin, end, value);
  return begin != end && ec == std::errc() && ptr == end;
}

}  // namespace

bool ParseSavedRow(const char* text, Reading& r) {
  const char* at = text;
  const char* end = text + std::strlen(text);
  const char *b, *e;
  uint64_t index;
  double volts;
  // The chain stops at the first bad field. isfinite is needed because from_chars accepts inf and
  // nan.
  bool ok = Field(at, end, b, e) && Value(b, e, index) && Field(at, end, b, e) &&
            Value(b, e, r.seconds) && std::isfinite(r.seconds) && Field(at, end, b, e) &&
            Value(b, e, r.channel) && Field(at, end, b, e) && Value(b, e, r.subChannel) &&
            Field(at, end, b, e) && Value(b, e, r.averaging) && Field(at, end, b, e) &&
            Value(b, e, volts) && Field(at, end, b, e);
  if (!ok || r.channel < 0 || r.channel > 15 || r.subChannel < 0 || r.subChannel > 15 ||
      r.averaging < 1)
    return false;
  // An empty code field marks a time-out.
  if (b == e) {
    r.code = kNoCode;
  } else if (!Value(b, e, r.code) || r.code < 0 || r.code >= kCodes) {
    return false;
  }
  // The at > end test refuses a row that goes on after the eighth field.
  return Field(at, end, b, e) && Value(b, e, r.digitalInput) && at > end &&
         (r.digitalInput == 0 || r.digitalInput == 1);
}

bool OpenSavedReadings(SavedReadings& saved, const char* path) {
  saved = SavedReadings{nullptr, false, 0, nullptr, 0};
  if (std::strcmp(path, "-") == 0) {
    saved.file = stdin;
    return true;
  }
  saved.file = std::fopen(path, "re");
  saved.owned = saved.file != nullptr;
  return saved.file != nullptr;
}

int NextSavedReading(SavedReadings& saved, Reading& reading) {
  for (;;) {
    ssize_t length = getline(&saved.text, &saved.capacity, saved.file);
    if (length < 0) return 0;
    ++saved.line;
    while (length > 0 && (saved.text[length - 1] == '\n' || saved.text[length - 1] == '\r'))
      saved.text[--length] = '\0';
    if (length == 0 || saved.text[0] == '#') continue;
    if (std::strncmp(saved.text, "index,", 6) == 0) continue;
    return ParseSavedRow(saved.text, reading) ? 1 : -1;
  }
}

// Standard input stays open because owned is false, but the buffer is freed either way.
void CloseSavedReadings(SavedReadings& saved) {
  if (saved.owned) std::fclose(saved.file);
  std::free(saved.text);
  saved = SavedReadings{nullptr, false, 0, nullptr, 0};
}
