/*
 * Turns the text of an earlier capture back into checked CsvRow values and hands them one by one
 * to the caller's sink. ReadCaptureFile fills a buffer, Lines cuts it at the line ends, and Line
 * tells comments and headers from rows and picks the parser. A Reader carries the line number, the
 * expected index and the problem found through these steps. The row parsers return null for a good
 * row, else a fixed text, to which ReadCaptureFile adds the name and line. Reading ends at the
 * first bad line, but the rows before it have already reached the sink.
 */
#include "capture/capture_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "board/board.h"
#include "capture/stats.h"

namespace {

constexpr size_t kChunk = 1 << 20;
constexpr size_t kLongestLine = 4096;
constexpr char kColumnsStart[] = "index";

// A field of a separated row: [begin, end) up to the separator.
struct Fields {
  // Null once the last field is taken, which differs from `at == end`, an empty last field: "5,"
  // gives "5", then "", then no more.
  const char* at;
  const char* end;
  char separator;
};

bool NextField(Fields& f, const char*& begin, const char*& end) {
  if (f.at == nullptr) return false;
  begin = f.at;
  const char* sep = static_cast<const char*>(std::memchr(f.at, f.separator, f.end - f.at));
  end = sep ? sep : f.end;
  f.at = sep ? sep + 1 : nullptr;
  return true;
}

// Requiring ptr == end refuses "12x" instead of reading 12; from_chars also takes no leading blank
// or plus sign. `value` may already be overwritten when a number out of range gives false.
template <typename T>
bool WholeIn(const char* begin, const char* end, T low, T high, T& value) {
  auto [ptr, ec] = std::from_chars(begin, end, value);
  return begin != end && ec == std::errc() && ptr == end && value >= low && value <= high;
}

bool Decimal(const char* begin, const char* end, double& value) {
  auto [ptr, ec] = std::from_chars(begin, end, value);
  return begin != end && ec == std::errc() && ptr == end;
}

// "12.000345678" into nanoseconds, exactly; at most nine decimals.
bool Nanoseconds(const char* begin, const char* end, int64_t& ns) {
  // Both sides of the dot are read as integers, so no binary fraction rounds them. "12.5" gives
  // whole 12 and fraction 5, which eight multiplications by ten make 500000000: 12500000000 ns.
  const char* dot = static_cast<const char*>(std::memchr(begin, '.', end - begin));
  int64_t whole = 0, fraction = 0;
  // The limit is one below the whole seconds that fit, so adding up to 999999999 ns cannot
  // overflow.
  if (!WholeIn<int64_t>(begin, dot ? dot : end, 0, INT64_MAX / 1000000000 - 1, whole)) return false;
  if (dot) {
    int digits = static_cast<int>(end - dot - 1);
    if (digits < 1 || digits > 9 || !WholeIn<int64_t>(dot + 1, end, 0, 999999999, fraction))
      return false;
    for (int i = digits; i < 9; ++i) fraction *= 10;
  }
  ns = whole * 1000000000 + fraction;
  return true;
}

// The code of a row checked against its volts: a time-out has no code and
// -10 volts; any other row the code its volts give.
const char* CheckCode(CsvRow& row) {
  if (row.code == kNoCode)
    return row.volts == kTimeoutVolts ? nullptr : "a row without a code is a time-out at -10 V";
  return CodeOfVolts(row.volts) == row.code ? nullptr : "the volts are not those of the code";
}

}  // namespace

const char* ParseSeparatedRow(const char* begin, const char* end, char separator, CsvRow& row) {
  Fields f{begin, end, separator};
  // NextField must run first in each test, as it sets `b` and `e` and moves on one column. A
  // missing field therefore mostly gets the same message as a malformed one.
  const char *b, *e;
  if (!NextField(f, b, e) || !WholeIn<uint64_t>(b, e, 0, UINT64_MAX, row.index))
    return "the index is no whole number";
  if (!NextField(f, b, e) || !Nanoseconds(b, e, row.startNs))
    return "the seconds are no number with at most nine decimals";
  if (!NextField(f, b, e) || !WholeIn(b, e, 0, 3, row.channel)) return "the channel is not 0 to 3";
  if (!NextField(f, b, e) || !WholeIn(b, e, 0, 15, row.subChannel))
    return "the sub-channel is not 0 to 15";
  if (!NextField(f, b, e) || !WholeIn<uint32_t>(b, e, 1, 256, row.averaging))
    return "the averaging is not 1 to 256";
  if (!NextField(f, b, e) || !Decimal(b, e, row.volts)) return "the volts are no number";
  if (!NextField(f, b, e)) return "the code is missing";
  // An empty field keeps kNoCode, and CheckCode then asks for the volts of a time-out.
  row.code = kNoCode;
  if (b != e && !WholeIn(b, e, 0, kCodes - 1, row.code)) return "the code is not 0 to 65535";
  if (!NextField(f, b, e) || !WholeIn(b, e, 0, 1, row.digitalInput))
    return "the digital input is not 0 or 1";
  // A separator after the eighth field fails too, as it leaves `at` non-null.
  if (f.at != nullptr) return "more than eight fields";
  return CheckCode(row);
}

namespace {

template <typename T>
bool JsonWhole(const nlohmann::json& j, const char* key, T low, T high, T& value) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return false;
  // The library stores a parsed integer without a minus sign as unsigned. Comparing it as uint64_t
  // keeps an index above INT64_MAX from turning negative; negative numbers take the other branch,
  // where `low` refuses them.
  if (it->is_number_unsigned()) {
    uint64_t v = it->get<uint64_t>();
    if (v > static_cast<uint64_t>(high)) return false;
    value = static_cast<T>(v);
  } else {
    int64_t v = it->get<int64_t>();
    if (v < static_cast<int64_t>(low) || v > static_cast<int64_t>(high)) return false;
    value = static_cast<T>(v);
  }
  return value >= low;
}

}  // namespace

const char* ParseJsonRow(const char* begin, const char* end, CsvRow& row) {
  // The last argument turns exceptions off, so bad text comes back as a discarded value.
  nlohmann::json j = nlohmann::json::parse(begin, end, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return "not a JSON object";
  if (!JsonWhole<uint64_t>(j, "index", 0, UINT64_MAX, row.index)) return "no whole \"index\"";
  auto seconds = j.find("seconds");
  if (seconds == j.end() || !seconds->is_number() || seconds->get<double>() < 0)
    return "no \"seconds\" of 0 or more";
  // The product of a double may land just beside a whole number; rounding takes the nearest
  // nanosecond where a cast would cut it down.
  row.startNs = static_cast<int64_t>(std::llround(seconds->get<double>() * 1e9));
  if (!JsonWhole(j, "channel", 0, 3, row.channel)) return "no \"channel\" from 0 to 3";
  if (!JsonWhole(j, "sub_channel", 0, 15, row.subChannel)) return "no \"sub_channel\" from 0 to 15";
  if (!JsonWhole<uint32_t>(j, "averaging", 1, 256, row.averaging))
    return "no \"averaging\" from 1 to 256";
  auto volts = j.find("volts");
  if (volts == j.end() || !volts->is_number()) return "no number \"volts\"";
  row.volts = volts->get<double>();
  auto code = j.find("code");
  row.code = kNoCode;
  // A null code leaves kNoCode in place, while a missing key is an error.
  if (code == j.end() || !(code->is_null() || JsonWhole(j, "code", 0, kCodes - 1, row.code)))
    return "no \"code\" from 0 to 65535 (null for a time-out)";
  if (!JsonWhole(j, "digital_input", 0, 1, row.digitalInput)) return "no \"digital_input\" 0 or 1";
  return CheckCode(row);
}

namespace {

struct Reader {
  const char* name;
  FileFacts& facts;
  FileRowSink sink;
  void* context;
  uint64_t lineNumber;
  // The index the next row must have; it starts at 0 and moves on with each accepted row.
  uint64_t nextIndex;
  bool stopped;
  const char* problem;
};

// "# adc 600, averaging 4, inputs 1/3, rate 0.000" and "# started ...".
void ReadComment(Reader& r, const char* begin, const char* end) {
  char text[256];
  // sscanf and strstr need a terminating zero, which the line in the buffer lacks, so it is
  // copied. Anything past 255 characters is cut off.
  size_t n = static_cast<size_t>(end - begin) < sizeof text - 1 ? end - begin : sizeof text - 1;
  std::memcpy(text, begin, n);
  text[n] = '\0';
  unsigned adc;
  // Each fact is looked for separately, so a comment may hold several or none. "# adc 600,
  // averaging 4, rate 0.000" sets adc to 600 and rate to 0.
  if (std::sscanf(text, "# adc %u", &adc) == 1) r.facts.adc = adc;
  if (const char* rate = std::strstr(text, ", rate "))
    std::sscanf(rate, ", rate %lf", &r.facts.rate);
  if (std::strncmp(text, "# started ", 10) == 0) {
    size_t length = std::strlen(text + 10);
    if (length >= sizeof r.facts.started) length = sizeof r.facts.started - 1;
    std::memcpy(r.facts.started, text + 10, length);
    r.facts.started[length] = '\0';
  }
}

void ReadJsonHeader(Reader& r, const char* begin, const char* end) {
  nlohmann::json j = nlohmann::json::parse(begin, end, nullptr, false);
  // An unreadable header is passed over and the facts keep their defaults.
  if (j.is_discarded() || !j.is_object()) return;
  if (j.contains("adc") && j["adc"].is_number_unsigned()) r.facts.adc = j["adc"].get<uint32_t>();
  if (j.contains("rate") && j["rate"].is_number()) r.facts.rate = j["rate"].get<double>();
  if (j.contains("started") && j["started"].is_string())
    std::snprintf(r.facts.started, sizeof r.facts.started, "%s",
                  j["started"].get_ref<const std::string&>().c_str());
}

// One line without its line end; false on a malformed one (r.problem says why).
bool Line(Reader& r, const char* begin, const char* end) {
  ++r.lineNumber;
  // Accepts lines ending in CR LF; a lone CR then counts as a blank line.
  if (end > begin && end[-1] == '\r') --end;
  if (begin == end || *begin == '#') {
    if (begin != end) ReadComment(r, begin, end);
    return true;
  }
  size_t length = static_cast<size_t>(end - begin);
  if (length >= 5 && std::memcmp(begin, kColumnsStart, 5) == 0) return true;
  CsvRow row;
  if (*begin == '{') {
    if (r.lineNumber == 1 && std::strstr(std::string(begin, end).c_str(), "\"program\"")) {
      ReadJsonHeader(r, begin, end);
      return true;
    }
    r.problem = ParseJsonRow(begin, end, row);
  } else {
    // Chosen for each line: one tab anywhere makes it tab-separated.
    char separator = std::memchr(begin, '\t', length) ? '\t' : ',';
    r.problem = ParseSeparatedRow(begin, end, separator, row);
  }
  if (r.problem) return false;
  // Refuses a missing, repeated or reordered row: after index 4 the next must be 5.
  if (row.index != r.nextIndex) {
    r.problem = "the index does not follow the row before";
    return false;
  }
  ++r.nextIndex;
  // A stop asked for by the sink is no error, so the line still counts as good.
  if (!r.sink(r.context, row)) r.stopped = true;
  return true;
}

bool Failed(char* error, size_t size, const char* name, const char* what) {
  std::snprintf(error, size, "%s: %s", name, what);
  return false;
}

// Splits the bytes read into lines; the incomplete last line is kept for
// the next chunk.
bool Lines(Reader& r, char* buffer, size_t& held) {
  char* at = buffer;
  char* end = buffer + held;
  while (char* feed = static_cast<char*>(std::memchr(at, '\n', end - at))) {
    if (!Line(r, at, feed)) return false;
    if (r.stopped) return true;
    at = feed + 1;
  }
  held = static_cast<size_t>(end - at);
  // The kept piece may overlap its new place, which memmove allows and memcpy does not.
  std::memmove(buffer, at, held);
  return true;
}

}  // namespace

bool ReadCaptureFile(const char* name, FileFacts& facts, FileRowSink sink, void* context,
                     char* error, size_t errorSize) {
  facts = FileFacts{0, 0.0, ""};
  bool standardInput = std::strcmp(name, "-") == 0;
  const char* shown = standardInput ? "the standard input" : name;
  int fd = standardInput ? STDIN_FILENO : open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Failed(error, errorSize, shown, std::strerror(errno));
  // Static, as over a megabyte is much for a stack; two reads therefore cannot run at the same
  // time.
  static char buffer[kChunk + kLongestLine];
  size_t held = 0;
  Reader r{shown, facts, sink, context, 0, 0, false, nullptr};
  bool good = true;
  for (;;) {
    // `held` is below kLongestLine here, so there is room for at least kChunk bytes. A full buffer
    // would ask for 0 bytes and look like the end of the file.
    ssize_t n = read(fd, buffer + held, sizeof buffer - held);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      good = Failed(error, errorSize, shown, std::strerror(errno));
      break;
    }
    if (n == 0) {
      if (held > 0) good = Line(r, buffer, buffer + held);  // a last line without its line end
      break;
    }
    held += static_cast<size_t>(n);
    // Lines gives false for a bad line and true for a stop, so `stopped` alone tells whether the
    // early end is good.
    if (!Lines(r, buffer, held) || r.stopped) {
      good = r.stopped;
      break;
    }
    if (held >= kLongestLine) {
      r.problem = "a line longer than 4096 characters";
      // Line does the counting and has not seen this unfinished line, so it is counted here.
      ++r.lineNumber;
      good = false;
      break;
    }
  }
  if (!standardInput) close(fd);
  // Failures of read leave `problem` null; Failed has already written their text, without a line
  // number.
  if (!good && r.problem)
    std::snprintf(error, errorSize, "%s, line %llu: %s", shown,
                  static_cast<unsigned long long>(r.lineNumber), r.problem);
  return good;
}
