/*
 * Reads a capture back from separated text, JSON lines, a WAV or a sigrok session, told apart by
 * the first four bytes. Whatever the form, each reading becomes a CsvRow and passes through Row,
 * which checks it against the row before and the header and then hands it to the caller's sink.
 * One Reader carries the state of a read: the header's facts, the last row, and the first fault
 * found. A header has to come before the rows, because they are checked against it. Numbers in
 * separated text are read as exact decimals, so that times don't pass through floating point.
 */
#include "capture/capture_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "board/board.h"
#include "capture/sigrok.h"
#include "capture/stats.h"
#include "capture/timing.h"
#include "capture/wav.h"

namespace {

// The read buffer is one chunk plus one longest line, so an unfinished line carried over still
// leaves room for a full chunk.
constexpr size_t kChunk = 1 << 20;
constexpr size_t kLongestLine = 4096;
constexpr int64_t kNsPerSecond = 1000000000;
// Entry i is ten to the i. The last, ten to the 19th, is the largest power of ten that fits 64
// bits, so kMostDigits is also the highest valid index.
constexpr uint64_t kPowersOfTen[] = {1ull,
                                     10ull,
                                     100ull,
                                     1000ull,
                                     10000ull,
                                     100000ull,
                                     1000000ull,
                                     10000000ull,
                                     100000000ull,
                                     1000000000ull,
                                     10000000000ull,
                                     100000000000ull,
                                     1000000000000ull,
                                     10000000000000ull,
                                     100000000000000ull,
                                     1000000000000000ull,
                                     10000000000000000ull,
                                     100000000000000000ull,
                                     1000000000000000000ull,
                                     10000000000000000000ull};
// Nineteen digits stay below 10^19 and so fit a uint64_t, whose limit is about 1.8 * 10^19; twenty
// might not.
constexpr int kMostDigits = 19;  // significant digits a decimal may have

// The columns a row has, in the order capture writes them.
enum Field : int8_t {
  kIndex,
  kSeconds,
  kChannel,
  kSubChannel,
  kAveraging,
  kVolts,
  kCode,
  kDigitalInput,
  // The optional columns begin here. kRequiredFields takes this value, 8, so a new required column
  // has to go above this one.
  kEndSeconds,
  kCodeSum,
  kFields
};
// Indexed by Field, so names and enumerators must stay in the same order.
constexpr const char* kFieldNames[kFields] = {"index",       "seconds", "channel", "sub_channel",
                                              "averaging",   "volts",   "code",    "digital_input",
                                              "end_seconds", "code_sum"};
// end_seconds and code_sum may be left out (older files).
constexpr int kRequiredFields = kEndSeconds;

// A decimal without a sign: digits times ten to the exponent, exactly.
struct Decimal {
  // "12.5" is held as digits 125 and exponent -1.
  uint64_t digits;
  int exponent;
};

// Reads "12.5", "1.555e-06", "3", "2E+3" (no sign, no spaces, at most 19
// significant digits) into `d`.
bool ReadDecimal(const char* at, const char* end, Decimal& d) {
  // Gathers all digits as one whole number and lets the exponent remember the point. "1.555e-06"
  // gives digits 1555 with exponent -3 from the fraction, then -9 with the written power.
  d = Decimal{0, 0};
  int significant = 0, seen = 0;
  bool fraction = false;
  for (; at != end && ((*at >= '0' && *at <= '9') || (*at == '.' && !fraction)); ++at) {
    if (*at == '.') {
      fraction = true;
      continue;
    }
    ++seen;
    // Leading zeros use up none of the nineteen digits, but behind the point they still shift the
    // value: "0.05" becomes digits 5, exponent -2.
    if (significant == 0 && *at == '0') {
      if (fraction) --d.exponent;
      continue;
    }
    // Past the nineteenth digit only zeros are accepted. One in the fraction changes nothing and
    // is dropped.
    if (significant == kMostDigits) {
      if (*at != '0') return false;  // more digits than can be kept exactly
      if (!fraction) ++d.exponent;   // a trailing zero of the whole part
      continue;
    }
    d.digits = d.digits * 10 + static_cast<uint64_t>(*at - '0');
    ++significant;
    if (fraction) --d.exponent;
  }
  // Refuses an empty field and a lone point, which have no digit at all.
  if (seen == 0) return false;
  if (at != end && (*at == 'e' || *at == 'E')) {
    ++at;
    // from_chars accepts no plus sign, so the sign is noted and stepped over here.
    bool negative = at != end && *at == '-';
    if (at != end && (*at == '-' || *at == '+')) ++at;
    int power = 0;
    auto [ptr, ec] = std::from_chars(at, end, power);
    if (ptr == at || ec != std::errc() || power > 400) return false;
    at = ptr;
    d.exponent += negative ? -power : power;
  }
  // Anything left over makes the text malformed, such as the second point of "1.2.3" or a trailing
  // space.
  return at == end;
}

// `d` times ten to `shift`, rounded half up; false past `highest`.
bool Scaled(const Decimal& d, int shift, uint64_t highest, uint64_t& value) {
  // For seconds to nanoseconds the shift is 9: "1.555e-06" has exponent -9, so the power is 0 and
  // the value is 1555.
  int power = d.exponent + shift;
  // Zero is settled first, as its exponent may lie far outside the table: "0e300" is simply 0.
  if (d.digits == 0) {
    value = 0;
    return true;
  }
  if (power >= 0) {
    if (power > kMostDigits) return false;
    uint64_t scale = kPowersOfTen[power];
    // Compared by division, since the product could overflow before it was tested.
    if (d.digits > highest / scale) return false;
    value = d.digits * scale;
    return true;
  }
  if (-power > kMostDigits) {
    value = 0;  // below half of one unit: every kept digit is < 10^19
    return true;
  }
  uint64_t scale = kPowersOfTen[-power];
  value = d.digits / scale;
  uint64_t rest = d.digits % scale;
  // The same as rest * 2 >= scale, but twice the rest could pass 64 bits when the scale is 10^19.
  // With digits 15 and power -1 the quotient is 1 and the rest 5; 5 >= 10 - 5 holds, so the value
  // is 2.
  if (rest >= scale - rest) ++value;
  return value <= highest;
}

// A whole number in any decimal form ("3", "3.0", "3e0"), `low` to `high`.
template <typename T>
bool WholeIn(const char* begin, const char* end, T low, T high, T& value) {
  // `low` and `high` must not be negative, because both are compared as uint64_t. On failure
  // `value` keeps what it held.
  Decimal d;
  uint64_t whole;
  if (!ReadDecimal(begin, end, d)) return false;
  // Needed because Scaled would round a fraction instead of refusing it. "3.0" is digits 30,
  // exponent -1, and 30 % 10 is 0, so it passes; "3.5" leaves 5 and fails. Below an exponent of
  // -19 only zero can be whole, as fewer than 10^19 units are ever held.
  if (d.exponent < 0 &&
      (-d.exponent > kMostDigits ? d.digits != 0 : d.digits % kPowersOfTen[-d.exponent] != 0))
    return false;  // a fraction
  if (!Scaled(d, 0, static_cast<uint64_t>(high), whole) || whole < static_cast<uint64_t>(low))
    return false;
  value = static_cast<T>(whole);
  return true;
}

// The whole field has to be one number, so an empty one fails. from_chars also reads "inf" and
// "nan", which is why isfinite is asked; a minus sign is accepted, a plus sign is not.
bool Finite(const char* begin, const char* end, double& value) {
  auto [ptr, ec] = std::from_chars(begin, end, value);
  return begin != end && ec == std::errc() && ptr == end && std::isfinite(value);
}

// The code of a row checked against its volts: a time-out has no code and
// -10 volts; any other row the volts of its code, to within half a step.
const char* CheckCode(const CsvRow& row) {
  if (row.code == kNoCode)
    return row.volts == kTimeoutVolts ? nullptr
                                      : "the code: a row without one is a time-out at -10 V";
  // Written as "not less than" so that a NaN is refused as well.
  if (!(std::fabs(row.volts - VoltsOfCode(row.code)) < kVoltsPerCode / 2))
    return "the volts: not those of the code";
  return nullptr;
}

// The end after the start, and the sum of codes one whose mean rounds
// down to the code: code * averaging up to averaging - 1 more.
const char* CheckEndAndSum(const CsvRow& row) {
  if (row.endNs != kUnknownEnd && row.endNs < row.startNs)
    return "the end_seconds: before the reading's start";
  if (row.codeSum == kUnknownSum) return nullptr;
  if (row.code == kNoCode) return "the code_sum: a time-out has none";
  // With averaging 4, code 100 allows the sums 400 to 403. A row without a code has to be turned
  // away before this, since its code can't be multiplied into a sum.
  uint64_t low = static_cast<uint64_t>(row.code) * row.averaging;
  // The first test keeps the unsigned subtraction in the second from wrapping.
  if (row.codeSum < low || row.codeSum - low >= row.averaging)
    return "the code_sum: its mean over the averaging is not the code";
  return nullptr;
}

// One field of a separated row into `row`; null when good.
const char* ReadField(int field, const char* b, const char* e, CsvRow& row) {
  // `field` is a Field, or -1 for a column whose name is not known. A problem comes back as fixed
  // text, which the caller passes on.
  switch (field) {
    case kIndex:
      return WholeIn<uint64_t>(b, e, 0, UINT64_MAX, row.index) ? nullptr
                                                               : "the index: no whole number";
    case kSeconds:
      return ParseSeconds(b, e, row.startNs) ? nullptr
                                             : "the seconds: no number from 0 to 9223372035";
    case kChannel:
      return WholeIn(b, e, 0, 3, row.channel) ? nullptr : "the channel: not 0 to 3";
    case kSubChannel:
      return WholeIn(b, e, 0, 15, row.subChannel) ? nullptr : "the sub_channel: not 0 to 15";
    case kAveraging:
      return WholeIn<uint32_t>(b, e, 1, kMostAveraging, row.averaging)
                 ? nullptr
                 : "the averaging: not 1 to 256";
    case kVolts:
      return Finite(b, e, row.volts) ? nullptr : "the volts: no finite number";
    case kCode:
      // Set first, so that an empty field means a time-out. CheckCode later demands the time-out's
      // volts for it.
      row.code = kNoCode;
      return b == e || WholeIn(b, e, 0, kCodes - 1, row.code) ? nullptr
                                                              : "the code: not 0 to 65535";
    case kDigitalInput:
      return WholeIn(b, e, 0, 1, row.digitalInput) ? nullptr : "the digital_input: not 0 or 1";
    case kEndSeconds:
      // An empty field is allowed and leaves the end unknown; the sum of codes below works the
      // same way.
      row.endNs = kUnknownEnd;
      return b == e || ParseSeconds(b, e, row.endNs)
                 ? nullptr
                 : "the end_seconds: no number from 0 to 9223372035";
    case kCodeSum:
      row.codeSum = kUnknownSum;
      return b == e || WholeIn<uint64_t>(b, e, 0, UINT64_MAX - 1, row.codeSum)
                 ? nullptr
                 : "the code_sum: no whole number";
    default:
      return nullptr;  // a column this reader does not read
  }
}

// The next field of a separated line: [begin, end) up to the separator.
struct Fields {
  // Null once the last field was handed out. A pointer at `end` still stands for one more, empty
  // field.
  const char* at;
  const char* end;
  char separator;
};

// Empty fields count: "a," gives "a" and then an empty field, and an empty line gives one empty
// field.
bool NextField(Fields& f, const char*& begin, const char*& end) {
  if (f.at == nullptr) return false;
  begin = f.at;
  const char* sep = static_cast<const char*>(std::memchr(f.at, f.separator, f.end - f.at));
  end = sep ? sep : f.end;
  f.at = sep ? sep + 1 : nullptr;
  return true;
}

}  // namespace

// `ns` is written only on success. The upper limit, 9223372035 seconds, is the last whole second
// whose nanoseconds still fit an int64_t, so the cast below can't overflow.
bool ParseSeconds(const char* begin, const char* end, int64_t& ns) {
  Decimal d;
  uint64_t value;
  if (!ReadDecimal(begin, end, d) ||
      !Scaled(d, 9, static_cast<uint64_t>(kLatestRecordSeconds) * kNsPerSecond, value))
    return false;
  ns = static_cast<int64_t>(value);
  return true;
}

// The order for files without a line of names. Rows may then have 8, 9 or 10 fields, as the last
// two columns are optional.
ColumnOrder DefaultColumns() {
  ColumnOrder order{};
  for (int i = 0; i < kFields; ++i) order.field[i] = static_cast<int8_t>(i);
  order.count = kFields;
  order.fewest = kRequiredFields;
  return order;
}

const char* ParseColumnNames(const char* begin, const char* end, char separator,
                             ColumnOrder& order) {
  order = ColumnOrder{};
  bool named[kFields] = {};
  Fields f{begin, end, separator};
  const char *b, *e;
  while (NextField(f, b, e)) {
    // Tested before the name is stored, so the array can't be overrun.
    if (order.count == static_cast<int>(sizeof order.field)) return "more than 16 columns";
    if (e > b + 1 && *b == '"' && e[-1] == '"') ++b, --e;  // a quoting writer's names
    // An unknown name stays -1 and keeps its place, so the columns after it are still matched to
    // the right fields.
    int field = -1;
    for (int i = 0; i < kFields; ++i)
      if (static_cast<size_t>(e - b) == std::strlen(kFieldNames[i]) &&
          std::memcmp(b, kFieldNames[i], e - b) == 0)
        field = i;
    // Only known names are compared; unknown ones may repeat.
    if (field >= 0 && named[field]) return "a column named twice";
    if (field >= 0) named[field] = true;
    order.field[order.count++] = static_cast<int8_t>(field);
  }
  // Once columns are named, each row must have a field for every name, the optional ones included.
  order.fewest = order.count;
  for (int i = 0; i < kRequiredFields; ++i)
    if (!named[i])
      return "the column names lack one of index, seconds, channel, sub_channel, "
             "averaging, volts, code, digital_input";
  return nullptr;
}

const char* ParseSeparatedRow(const char* begin, const char* end, char separator,
                              const ColumnOrder& order, CsvRow& row) {
  row = CsvRow{};
  row.endNs = kUnknownEnd;
  Fields f{begin, end, separator};
  const char *b, *e;
  int column = 0;
  for (; NextField(f, b, e); ++column) {
    // Tested before ReadField, so that order.field is read only up to its count.
    if (column == order.count) return "more fields than columns";
    if (const char* problem = ReadField(order.field[column], b, e, row)) return problem;
  }
  // Without column names, rows of an older capture end before end_seconds
  // or code_sum.
  if (column < order.fewest) return "fewer fields than columns";
  // These checks compare fields with each other, so they wait until the whole row is read,
  // whatever the order of its columns.
  if (const char* problem = CheckCode(row)) return problem;
  return CheckEndAndSum(row);
}

namespace {

// A whole number (also as a number with a fraction of 0, as a writer of
// floating-point columns gives it), `low` to `high`.
template <typename T>
bool JsonWhole(const nlohmann::json& j, const char* key, T low, T high, T& value) {
  // A missing key and a value that is no number fail alike.
  auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return false;
  // The parser keeps whole numbers without a minus sign as unsigned, and is_number_integer is true
  // for those too, so this case has to be tested first.
  if (it->is_number_unsigned()) {
    uint64_t v = it->get<uint64_t>();
    if (v > static_cast<uint64_t>(high)) return false;
    value = static_cast<T>(v);
  } else if (it->is_number_integer()) {
    int64_t v = it->get<int64_t>();
    if (v < static_cast<int64_t>(low) || v > static_cast<int64_t>(high)) return false;
    value = static_cast<T>(v);
  } else {
    // 3.0 passes and 3.5 does not. The 1.8e19 bound is for T = uint64_t: UINT64_MAX turned into a
    // double becomes 2^64, so 2^64 itself would pass the range test and then not fit the cast.
    double v = it->get<double>();
    if (!(v >= static_cast<double>(low) && v <= static_cast<double>(high)) || v != std::floor(v) ||
        v >= 1.8e19)
      return false;
    value = static_cast<T>(v);
  }
  // The unsigned case above tested only the upper limit, so the lower one is applied here.
  return value >= low;
}

// Seconds of a JSON row, 0 to kLatestRecordSeconds, into nanoseconds.
bool JsonSeconds(const nlohmann::json& j, const char* key, int64_t& ns) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return false;
  double seconds = it->get<double>();
  if (!(seconds >= 0.0 && seconds <= static_cast<double>(kLatestRecordSeconds))) return false;
  // Rounded rather than cut off, because a decimal fraction held in a double may land just below
  // its whole nanosecond.
  ns = static_cast<int64_t>(std::llround(seconds * 1e9));
  return true;
}

}  // namespace

const char* ParseJsonRow(const char* begin, const char* end, CsvRow& row) {
  row = CsvRow{};
  row.endNs = kUnknownEnd;
  // The last argument turns exceptions off: malformed text gives a discarded value, which the next
  // line tests.
  nlohmann::json j = nlohmann::json::parse(begin, end, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return "not a JSON object";
  if (!JsonWhole<uint64_t>(j, "index", 0, UINT64_MAX, row.index)) return "no whole \"index\"";
  if (!JsonSeconds(j, "seconds", row.startNs))
    return "the \"seconds\": no number from 0 to 9223372035";
  // Missing and null mean the same here, an unknown end.
  auto endSeconds = j.find("end_seconds");
  if (endSeconds != j.end() && !endSeconds->is_null() && !JsonSeconds(j, "end_seconds", row.endNs))
    return "the \"end_seconds\": no number from 0 to 9223372035";
  if (!JsonWhole(j, "channel", 0, 3, row.channel)) return "no \"channel\" from 0 to 3";
  if (!JsonWhole(j, "sub_channel", 0, 15, row.subChannel)) return "no \"sub_channel\" from 0 to 15";
  if (!JsonWhole<uint32_t>(j, "averaging", 1, kMostAveraging, row.averaging))
    return "no \"averaging\" from 1 to 256";
  auto volts = j.find("volts");
  if (volts == j.end() || !volts->is_number() || !std::isfinite(volts->get<double>()))
    return "no finite number \"volts\"";
  row.volts = volts->get<double>();
  auto code = j.find("code");
  row.code = kNoCode;
  // Unlike the end and the sum, the code must be present even for a time-out, where it is null.
  if (code == j.end() || !(code->is_null() || JsonWhole(j, "code", 0, kCodes - 1, row.code)))
    return "no \"code\" from 0 to 65535 (null for a time-out)";
  if (!JsonWhole(j, "digital_input", 0, 1, row.digitalInput)) return "no \"digital_input\" 0 or 1";
  auto sum = j.find("code_sum");
  if (sum != j.end() && !sum->is_null() &&
      !JsonWhole<uint64_t>(j, "code_sum", 0, UINT64_MAX - 1, row.codeSum))
    return "the \"code_sum\": no whole number";
  // The same checks as for a separated row, so both text forms accept the same readings.
  if (const char* problem = CheckCode(row)) return problem;
  return CheckEndAndSum(row);
}

namespace {

struct Reader {
  // The caller's own object. It is filled while the header is read, and so before the sink gets
  // its first row.
  FileFacts& facts;
  FileRowSink sink;
  void* context;
  // The default order until a line of column names replaces it.
  ColumnOrder columns;
  // Set only by CheckFacts, after all of the header's facts have passed.
  bool header;       // a header gave the averaging, inputs and rate
  int64_t periodNs;  // of the header's rate; 0 unpaced
  // Counted by Line, blank lines and comments included, for the error message.
  uint64_t lineNumber;
  uint64_t rows;
  CsvRow last;  // the row before, once there is one
  // The sink wanted no more rows. This is not a fault: the read then ends as a success.
  bool stopped;
  // Not owned; null as long as no fault was found.
  const char* problem;
};

// Returns false so that a check can note its fault and leave in one statement.
bool Refuse(Reader& r, const char* problem) {
  r.problem = problem;
  return false;
}

// The header's facts checked against what a run can have been.
bool CheckFacts(Reader& r) {
  // The last step of both header readers. They accept any 32-bit adc and averaging; the real
  // limits are applied here.
  const FileFacts& f = r.facts;
  if (!IsValidAdc(f.adc)) return Refuse(r, "the header's adc: not one of 544, 552, ... 624");
  if (f.averaging < 1 || f.averaging > kMostAveraging)
    return Refuse(r, "the header's averaging: not 1 to 256");
  if (f.inputs.count == 0) return Refuse(r, "the header's inputs: none");
  if (!(f.rate >= 0.0 && f.rate <= kMostRate))
    return Refuse(r, "the header's rate: not 0 (unpaced) to 1000000 a second");
  r.header = true;
  r.periodNs = PeriodNs(f.rate);
  return true;
}

// The order of adding matters: samples of a WAV or a session are matched to inputs by position in
// this list. A repeated input would make that ambiguous and is refused.
bool AddInput(FileFacts& f, int channel, int subChannel) {
  if (channel < 0 || channel > 3 || subChannel < 0 || subChannel > 15) return false;
  if (FindInput(f.inputs, channel, subChannel) >= 0 || f.inputs.count == kMaxInputs) return false;
  f.inputs.inputs[f.inputs.count++] = Input{channel, subChannel};
  return true;
}

// "1/3 2/0" up to `end`.
bool ReadInputs(FileFacts& f, const char* at, const char* end) {
  // An empty text passes with no input added. CheckFacts then refuses the empty list, and
  // ReadJsonHeader tests for an empty entry itself.
  while (at < end) {
    // The longest valid pair, such as "3/15", has four characters. The copy gives ReadInputPair a
    // terminated string.
    char pair[8];
    const char* space = static_cast<const char*>(std::memchr(at, ' ', end - at));
    const char* stop = space ? space : end;
    if (stop - at >= static_cast<long>(sizeof pair) || stop == at) return false;
    std::memcpy(pair, at, stop - at);
    pair[stop - at] = '\0';
    Input input;
    // The pair has to be used up to its last character, so "1/3x" fails.
    if (ReadInputPair(pair, input) != stop - at || !AddInput(f, input.channel, input.subChannel))
      return false;
    at = space ? space + 1 : end;
  }
  return true;
}

// Text of at most `size` - 1 printable ASCII characters, or false.
bool CopyPrintable(char* to, size_t size, const char* begin, const char* end) {
  // One byte is kept for the terminator: a buffer of 40 takes at most 39 characters. `to` is
  // untouched on failure.
  if (static_cast<size_t>(end - begin) >= size) return false;
  for (const char* c = begin; c != end; ++c)
    if (*c < ' ' || *c > '~') return false;
  std::memcpy(to, begin, end - begin);
  to[end - begin] = '\0';
  return true;
}

// Matches `word` at `at` and moves past it.
bool Take(const char*& at, const char* end, const char* word) {
  // `at` stays where it was when the word does not match, so callers can try one word after
  // another.
  size_t n = std::strlen(word);
  if (static_cast<size_t>(end - at) < n || std::memcmp(at, word, n) != 0) return false;
  at += n;
  return true;
}

// The end of the field at `at`: where `stop` is, or the line's end; `at`
// moves past `stop` (to the end when there is none).
const char* Until(const char*& at, const char* end, const char* stop) {
  // For "600, averaging 4" and the stop ", averaging " the field is "600" and `at` lands on the
  // "4".
  const char* found = std::search(at, end, stop, stop + std::strlen(stop));
  at = found == end ? end : found + std::strlen(stop);
  return found;
}

// "# adc 600, averaging 4, inputs 1/3 2/0, rate 100" (what capture writes).
bool ReadSettingsComment(Reader& r, const char* at, const char* end) {
  // Expects `at` just behind "adc ", so that CSV comments, WAV comments and sessions can share it.
  // The facts must come in this fixed order, and each label ends the field before it.
  FileFacts& f = r.facts;
  // A header after rows is refused because those rows were accepted without being checked against
  // it.
  if (r.header || r.rows) return Refuse(r, "a second header, or one after the rows");
  const char* field = at;
  const char* stop = Until(at, end, ", averaging ");
  // `at` having reached the end means that the next label was not found, so the line is
  // incomplete.
  if (!WholeIn<uint32_t>(field, stop, 0, UINT32_MAX, f.adc) || at == end)
    return Refuse(r, "the header's adc: no whole number");
  field = at;
  stop = Until(at, end, ", inputs ");
  if (!WholeIn<uint32_t>(field, stop, 0, UINT32_MAX, f.averaging) || at == end)
    return Refuse(r, "the header's averaging: no whole number");
  field = at;
  stop = Until(at, end, ", rate ");
  if (!ReadInputs(f, field, stop) || at == end)
    return Refuse(r, "the header's inputs: not channel/sub-channel pairs, each once");
  if (!Finite(at, end, f.rate)) return Refuse(r, "the header's rate: no finite number");
  return CheckFacts(r);
}

bool ReadComment(Reader& r, const char* begin, const char* end) {
  // Comments other than the settings and the start time are passed over.
  const char* at = begin;
  if (Take(at, end, "# adc ")) return ReadSettingsComment(r, at, end);
  if (Take(at, end, "# started ") &&
      !CopyPrintable(r.facts.started, sizeof r.facts.started, at, end))
    return Refuse(r, "the start time: longer than 39 characters or not printable");
  return true;
}

bool ReadJsonHeader(Reader& r, const nlohmann::json& j) {
  FileFacts& f = r.facts;
  if (r.header || r.rows) return Refuse(r, "a second header, or one after the rows");
  auto started = j.find("started");
  if (started != j.end()) {
    // get_ptr gives null for a value of another type instead of throwing, so a start time that is
    // no string is refused below. Leaving it out is allowed.
    const std::string* text = started->get_ptr<const std::string*>();
    if (!text ||
        !CopyPrintable(f.started, sizeof f.started, text->data(), text->data() + text->size()))
      return Refuse(r, "the header's \"started\": longer than 39 characters or not printable");
  }
  if (!JsonWhole<uint32_t>(j, "adc", 0, UINT32_MAX, f.adc))
    return Refuse(r, "the header's \"adc\": no whole number");
  if (!JsonWhole<uint32_t>(j, "averaging", 0, UINT32_MAX, f.averaging))
    return Refuse(r, "the header's \"averaging\": no whole number");
  auto inputs = j.find("inputs");
  if (inputs == j.end() || !inputs->is_array())
    return Refuse(r, "the header's \"inputs\": no list of \"channel/sub-channel\"");
  for (const auto& input : *inputs) {
    const std::string* text = input.get_ptr<const std::string*>();
    // The test for an empty entry is needed because ReadInputs accepts empty text.
    if (!text || !ReadInputs(f, text->data(), text->data() + text->size()) || text->empty())
      return Refuse(r, "the header's \"inputs\": not channel/sub-channel pairs, each once");
  }
  auto rate = j.find("rate");
  if (rate == j.end() || !rate->is_number() || !std::isfinite(rate->get<double>()))
    return Refuse(r, "the header's \"rate\": no finite number");
  f.rate = rate->get<double>();
  return CheckFacts(r);
}

// The row against the one before it and against the header.
bool CheckSequence(Reader& r, const CsvRow& row) {
  // Gaps in the index are allowed, repeats and steps back are not.
  if (r.rows > 0 && row.index <= r.last.index)
    return Refuse(r, "the index: not above the row before's");
  // Equal starts pass here; with a paced header the grid test below still refuses them.
  if (r.rows > 0 && row.startNs < r.last.startNs)
    return Refuse(r, "the seconds: before the row before's (times never run backwards)");
  // Without a header there are no inputs and no rate to compare with.
  if (!r.header) return true;
  if (FindInput(r.facts.inputs, row.channel, row.subChannel) < 0)
    return Refuse(r, "the channel and sub_channel: not one of the header's inputs");
  // Each reading needs a grid point of its own. Skipped points are fine: 5 and then 7 passes, 5
  // and then 5 does not.
  if (r.periodNs > 0 && r.rows > 0 &&
      GridPoint(row.startNs, r.periodNs) <= GridPoint(r.last.startNs, r.periodNs))
    return Refuse(r, "the seconds: a second reading in one period of the header's rate");
  return true;
}

bool Row(Reader& r, const CsvRow& row) {
  // Rows of every form come through here. The check needs the previous row, so `last` is replaced
  // only after it.
  if (!CheckSequence(r, row)) return false;
  r.last = row;
  ++r.rows;
  // Still returns true, as a stop is no fault; the loops that call this look at `stopped`
  // themselves.
  if (!r.sink(r.context, row)) r.stopped = true;
  return true;
}

bool JsonLine(Reader& r, const char* begin, const char* end) {
  CsvRow row;
  // Only lines before the header and the first row are looked at as a header, which spares later
  // rows a second parse.
  if (r.rows == 0 && !r.header) {
    nlohmann::json j = nlohmann::json::parse(begin, end, nullptr, false);
    if (j.is_object() && j.contains("program")) return ReadJsonHeader(r, j);
  }
  r.problem = ParseJsonRow(begin, end, row);
  return r.problem == nullptr && Row(r, row);
}

// One line without its line end; false on a malformed one (r.problem says why).
bool Line(Reader& r, const char* begin, const char* end) {
  ++r.lineNumber;
  // Drops the carriage return of files with CRLF line ends.
  if (end > begin && end[-1] == '\r') --end;
  if (begin == end) return true;
  if (*begin == '#') return ReadComment(r, begin, end);
  if (*begin == '{') return JsonLine(r, begin, end);
  size_t length = static_cast<size_t>(end - begin);
  // Chosen anew for each line: one tab anywhere makes it tab-separated.
  char separator = std::memchr(begin, '\t', length) ? '\t' : ',';
  // A row starts with its number, so a first character that can't begin one marks a line of column
  // names. That holds only before the first row; afterwards such a line is read as a row and fails
  // there.
  bool digitFirst = (*begin >= '0' && *begin <= '9') || std::strchr(".+-", *begin);
  if (!digitFirst && r.rows == 0) {
    r.problem = ParseColumnNames(begin, end, separator, r.columns);
    return r.problem == nullptr;
  }
  CsvRow row;
  r.problem = ParseSeparatedRow(begin, end, separator, r.columns, row);
  return r.problem == nullptr && Row(r, row);
}

// The samples of a WAV capture wrote, from `at` in `buffer` on, as rows at
// the grid points of its rate; false on a fault (r.problem says why).
bool WavSamples(Reader& r, const unsigned char* at, size_t count, uint64_t& sample) {
  int channels = r.facts.inputs.count;
  // `count` has to be even. `sample` belongs to the caller and runs on from one buffer to the
  // next, so the index, the start and the input stay right across them.
  for (size_t i = 0; i + 1 < count; i += 2, ++sample) {
    // Little-endian signed samples moved up by half the range: bytes 00 80 are -32768 and give
    // code 0, 00 00 gives 32768, FF 7F gives 65535.
    int code = static_cast<int16_t>(at[i] | at[i + 1] << 8) + 32768;
    // Samples of the channels alternate: with two inputs, sample 5 belongs to the second.
    // CheckFacts has made sure that there is at least one.
    const Input& input = r.facts.inputs.inputs[sample % static_cast<uint64_t>(channels)];
    CsvRow row{sample,
               static_cast<int64_t>(sample) * r.periodNs,
               input.channel,
               input.subChannel,
               r.facts.averaging,
               VoltsOfCode(code),
               code,
               0};
    if (!Row(r, row)) return false;
    if (r.stopped) return true;
  }
  return true;
}

// The header of a WAV: its settings comment read as a CSV's, and kept by
// its channels and rate.
bool WavHeader(Reader& r, const WavLayout& wav) {
  if (!wav.comment)
    return Refuse(r, "the WAV has no settings comment (ICMT): not a file capture wrote");
  const char* at = wav.comment;
  const char* end = wav.comment + wav.commentLength;
  // The comment in a WAV has no leading "# ", unlike the line in a CSV.
  if (!Take(at, end, "adc ")) return Refuse(r, "the WAV's settings comment is not capture's");
  if (!ReadSettingsComment(r, at, end)) return false;
  // A WAV's rate is per channel and the header's covers all inputs together: two channels at 100 a
  // second need a header rate of 200.
  if (wav.channels != r.facts.inputs.count ||
      static_cast<double>(wav.rate) * wav.channels != r.facts.rate)
    return Refuse(r, "the WAV's channels or rate are not those of its settings comment");
  return true;
}

// A WAV, its first `held` bytes in `buffer`.
bool ReadWav(Reader& r, int fd, char* buffer, size_t size, size_t held) {
  WavLayout wav;
  r.problem = ReadWavLayout(reinterpret_cast<unsigned char*>(buffer), held, wav);
  if (r.problem || !WavHeader(r, wav)) return false;
  bool sized = wav.dataBytes != kWavUnknownSize;  // a stream's WAV runs to the end
  // UINT64_MAX stands for "no limit" when the size is not known.
  uint64_t left = sized ? wav.dataBytes : UINT64_MAX;
  uint64_t sample = 0;
  size_t at = wav.dataAt;
  for (;;) {
    size_t count = held - at;
    // Bytes behind the data's stated size belong to something else and must not become readings.
    if (count > left) count = static_cast<size_t>(left);
    // A read may end in the middle of a sample. Of 5 bytes 4 are used, and the odd one moves to
    // the front, where the next read completes it.
    size_t whole = count & ~static_cast<size_t>(1);
    if (!WavSamples(r, reinterpret_cast<unsigned char*>(buffer) + at, whole, sample)) return false;
    if (r.stopped) return true;
    left -= whole;
    size_t rest = held - at - whole;
    std::memmove(buffer, buffer + at + whole, rest);
    held = rest;
    at = 0;
    // Leaves before another read, so what follows the data is not waited for.
    if (left == 0) return true;
    ssize_t n = read(fd, buffer + held, size - held);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Refuse(r, std::strerror(errno));
    if (n == 0) break;
    held += static_cast<size_t>(n);
  }
  // At the end of the file a byte still held is half of a sample that was never completed.
  if (held != 0) return Refuse(r, "the WAV's data end in half a sample");
  if (sized && left != 0) return Refuse(r, "the WAV's data end before their size");
  return true;
}

// The rows of a sigrok session capture wrote: its comment lines read as a
// CSV's, its channels and rate kept to them, each sample a reading of its
// channel's input at its grid point.
bool SessionRows(Reader& r, const SigrokSession& session) {
  if (session.comments.empty())
    return Refuse(r, "the session has no \"q47\" entry: not a file capture wrote");
  const char* at = session.comments.data();
  const char* end = at + session.comments.size();
  while (at < end) {
    // The entry is split into lines here, and each has to be a comment; `at` moves behind the line
    // feed or to the end.
    const char* feed = static_cast<const char*>(std::memchr(at, '\n', end - at));
    const char* stop = feed ? feed : end;
    if (stop == at || *at != '#') return Refuse(r, "the session's \"q47\" entry is not capture's");
    if (!ReadComment(r, at, stop)) return false;
    at = feed ? feed + 1 : end;
  }
  int channels = static_cast<int>(session.channels.size());
  // The header is missing if no line held the settings. As in a WAV, the session's rate is per
  // channel and the header's is the total.
  if (!r.header || channels != r.facts.inputs.count ||
      static_cast<double>(session.rate) * channels != r.facts.rate)
    return Refuse(r, "the session's channels or rate are not those of its \"q47\" entry");
  // The first channel's length is taken as the length of all.
  uint64_t frames = session.channels[0].size();
  for (uint64_t frame = 0; frame < frames; ++frame) {
    for (int c = 0; c < channels; ++c) {
      // Readings go round the inputs within each frame: with three channels, frame 2 and c = 1
      // give index 7.
      uint64_t index = frame * static_cast<uint64_t>(channels) + static_cast<uint64_t>(c);
      double volts = session.channels[static_cast<size_t>(c)][frame];
      const Input& input = r.facts.inputs.inputs[c];
      CsvRow row{index,
                 static_cast<int64_t>(index) * r.periodNs,
                 input.channel,
                 input.subChannel,
                 r.facts.averaging,
                 volts,
                 kNoCode,
                 0};
      if (volts != kTimeoutVolts) {
        // Limits the volts to half a step beyond the range before CodeOfVolts turns them into a
        // whole number. The negated form refuses a NaN too.
        if (!(std::fabs(volts) <= 32768.5 * kVoltsPerCode))
          return Refuse(r, "the session's volts are no code's");
        row.code = CodeOfVolts(volts);
      }
      // Finds volts that lie between two codes, which the conversion alone would have rounded
      // away.
      if (const char* problem = CheckCode(row)) return Refuse(r, problem);
      if (!Row(r, row)) return false;
      if (r.stopped) return true;
    }
  }
  return true;
}

// A sigrok session, its first `held` bytes in `buffer`: the whole file read
// into memory (a zip is read from its end).
bool ReadSession(Reader& r, int fd, const char* buffer, size_t held) {
  // Begins with the bytes already taken for the format test, since standard input can't be
  // rewound.
  std::vector<unsigned char> bytes(buffer, buffer + held);
  for (;;) {
    size_t at = bytes.size();
    // Grown by a full chunk for the read, then cut back to what arrived.
    bytes.resize(at + kChunk);
    ssize_t n = read(fd, bytes.data() + at, kChunk);
    if (n < 0 && errno == EINTR) n = 0;
    if (n < 0) return Refuse(r, std::strerror(errno));
    bytes.resize(at + static_cast<size_t>(n));
    if (n == 0) break;
  }
  SigrokSession session;
  r.problem = ReadSigrokSession(bytes.data(), bytes.size(), session);
  return r.problem == nullptr && SessionRows(r, session);
}

// Reads until `buffer` holds `want` bytes or the file ends; false on an error.
bool Fill(int fd, char* buffer, size_t want, size_t& held) {
  // An early end of file is also true, with `held` below `want`, so callers that need all the
  // bytes must test `held`.
  while (held < want) {
    ssize_t n = read(fd, buffer + held, want - held);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0;
    held += static_cast<size_t>(n);
  }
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
  // Each complete line is handed on without its line feed. From "ab\ncd" the line "ab" is read and
  // "cd" moves to the front of the buffer with `held` 2.
  while (char* feed = static_cast<char*>(std::memchr(at, '\n', end - at))) {
    if (!Line(r, at, feed)) return false;
    // `held` is left as it was, because nothing more is read after a stop.
    if (r.stopped) return true;
    at = feed + 1;
  }
  held = static_cast<size_t>(end - at);
  std::memmove(buffer, at, held);
  return true;
}

}  // namespace

bool ReadCaptureFile(const char* name, FileFacts& facts, FileRowSink sink, void* context,
                     char* error, size_t errorSize) {
  facts = FileFacts{};
  bool standardInput = std::strcmp(name, "-") == 0;
  const char* shown = standardInput ? "the standard input" : name;
  // O_NOCTTY keeps a terminal device given as the name from becoming the controlling terminal.
  int fd = standardInput ? STDIN_FILENO : open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Failed(error, errorSize, shown, std::strerror(errno));
  // Static because over a megabyte is too much for the stack. Only one read can therefore run at a
  // time, and a sink must not call this function.
  static char buffer[kChunk + kLongestLine];
  size_t held = 0;
  Reader r{facts, sink, context, DefaultColumns(), false, 0, 0, 0, CsvRow{}, false, nullptr};
  bool good = true;
  // Four bytes are enough to tell the forms apart. If they are text they stay in the buffer as the
  // start of the first line; a file shorter than that is read as text as well.
  if (!Fill(fd, buffer, 4, held)) {
    good = Failed(error, errorSize, shown, std::strerror(errno));
  } else if (held == 4 && std::memcmp(buffer, "RIFF", 4) == 0) {
    // The layout is read from what the buffer holds, so more of the file is fetched first.
    // Messages for a WAV or a session carry no line number, as these have no lines.
    good = Fill(fd, buffer, kLongestLine, held) && ReadWav(r, fd, buffer, sizeof buffer, held);
    if (!standardInput) close(fd);
    if (!good) Failed(error, errorSize, shown, r.problem ? r.problem : std::strerror(errno));
    return good;
  } else if (held == 4 && std::memcmp(buffer, "PK\x03\x04", 4) == 0) {
    good = ReadSession(r, fd, buffer, held);
    if (!standardInput) close(fd);
    if (!good) Failed(error, errorSize, shown, r.problem ? r.problem : std::strerror(errno));
    return good;
  }
  for (; good;) {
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
    // Lines returns true on a stop, so that is tested apart. Ending because of a stop is a
    // success, ending because of a fault is not.
    if (!Lines(r, buffer, held) || r.stopped) {
      good = r.stopped;
      break;
    }
    // What is held now is one unfinished line. The limit keeps space free for the next read; with
    // a full buffer, read would be asked for 0 bytes and its 0 would look like the end of the
    // file.
    if (held >= kLongestLine) {
      r.problem = "a line longer than 4096 characters";
      // Counted by hand, because Line, which does the counting, has not seen this line.
      ++r.lineNumber;
      good = false;
      break;
    }
  }
  if (!standardInput) close(fd);
  // After a failed read r.problem is null and the message is already in `error`, so it must not be
  // overwritten.
  if (!good && r.problem)
    std::snprintf(error, errorSize, "%s, line %llu: %s", shown,
                  static_cast<unsigned long long>(r.lineNumber), r.problem);
  return good;
}
