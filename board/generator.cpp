/*
 * Turns the text of one generator option into a SignalGenerator, and works out the voltage such a
 * value gives at a board time. ParseGenerator reads the input before the first '=', splits the
 * rest at its colons and checks the fields from left to right, so the first fault met sets the
 * message. AddGenerator parses into a local value and appends it only when its input is free, so a
 * refused text leaves the list as it was. GeneratorVolts keeps no state: its arguments alone
 * decide the level.
 */
#include "board/generator.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "posix/scaled_number.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kMostFields = 4;  // shape, amplitude, frequency, offset
constexpr int kFieldSize = 32;

constexpr char kForm[] = "IN=SHAPE:AMPLITUDE:FREQUENCY[:OFFSET], such as 3/11=sine:4.5V:13Hz";

constexpr UnitScale kVolts[] = {{"", 1.0}, {"V", 1.0}, {"mV", 1e-3}, {"uV", 1e-6}};

// The whole of `text` as a number (a leading + allowed) times the scale of
// the unit after it.
template <size_t N>
bool Scaled(const char* text, const UnitScale (&units)[N], double& value) {
  if (*text == '+') ++text;
  return ScaledNumber(text, units, value);
}

// A whole number from `low` to `high` filling `text` from `begin` to `end`.
bool WholeIn(const char* begin, const char* end, int low, int high, int& value) {
  // On a failed conversion from_chars leaves `value` unset, so the range is tested last, after the
  // checks that a number was read and that it fills the text.
  auto [ptr, ec] = std::from_chars(begin, end, value);
  return begin != end && ptr == end && ec == std::errc() && value >= low && value <= high;
}

// "C/E" from `begin` to `end` as a command byte.
bool ReadInput(const char* begin, const char* end, uint8_t& input) {
  // The search stops at `end`, the '=', so a slash further on is not taken for this one.
  const char* slash = static_cast<const char*>(std::memchr(begin, '/', end - begin));
  int channel, subChannel;
  if (!slash || !WholeIn(begin, slash, 0, 3, channel) ||
      !WholeIn(slash + 1, end, 0, 15, subChannel))
    return false;
  // 3/11 gives 3 << 4 | 11 = 0x3B; a sub-channel fits the low four bits, so no two inputs share a
  // byte.
  input = static_cast<uint8_t>(channel << 4 | subChannel);
  return true;
}

bool ReadShape(const char* text, GeneratorShape& shape) {
  static constexpr struct {
    const char* name;
    GeneratorShape shape;
  } kShapes[] = {{"sine", GeneratorShape::kSine},
                 {"triangle", GeneratorShape::kTriangle},
                 {"square", GeneratorShape::kSquare},
                 {"dc", GeneratorShape::kDc}};
  for (const auto& s : kShapes) {
    if (std::strcmp(text, s.name) != 0) continue;
    shape = s.shape;
    return true;
  }
  return false;
}

// Splits `text` at its colons into `fields`; the count, or -1 for too many
// or too long a field.
int Split(const char* text, char (&fields)[kMostFields][kFieldSize]) {
  int count = 0;
  for (const char* start = text;; ++count) {
    const char* colon = std::strchr(start, ':');
    size_t length = colon ? static_cast<size_t>(colon - start) : std::strlen(start);
    // Tested before the copy: a fifth field would have no slot, and a field of 32 characters would
    // leave no room for its terminator.
    if (count == kMostFields || length >= kFieldSize) return -1;
    std::memcpy(fields[count], start, length);
    fields[count][length] = '\0';
    if (!colon) return count + 1;
    start = colon + 1;
  }
}

// The frequency field of `shape`: above 0 for a periodic shape; for dc
// left out or 0.
bool ReadFrequency(const char* text, GeneratorShape shape, double& hertz, const char*& problem) {
  if (shape == GeneratorShape::kDc) {
    hertz = 0.0;
    // Set before the check, so `problem` changes on success too and means something only after
    // false.
    problem = "dc has no frequency: leave it out or give 0Hz";
    return !text || (Scaled(text, kHertzUnits, hertz) && hertz == 0.0);
  }
  problem = "the frequency is above 0 and at most 1MHz, such as 13Hz or 1.5kHz";
  return text && Scaled(text, kHertzUnits, hertz) && hertz > 0.0 && hertz <= kMaxGeneratorHertz;
}

bool Fail(const char* why, const char*& problem) {
  problem = why;
  return false;
}

// 0 at phase 0, rising to 1 at a quarter, down to -1 at three quarters.
double Triangle(double phase) {
  // The pieces meet at 1 and -1: at phase 0.75 both 2 - 3 and 3 - 4 give -1.
  if (phase < 0.25) return 4.0 * phase;
  if (phase < 0.75) return 2.0 - 4.0 * phase;
  return 4.0 * phase - 4.0;
}

}  // namespace

bool ParseGenerator(const char* text, SignalGenerator& g, const char*& problem) {
  const char* equals = std::strchr(text, '=');
  if (!equals) return Fail(kForm, problem);
  // Clears every field, so an offset left out stays 0.
  g = SignalGenerator{};
  if (!ReadInput(text, equals, g.input))
    return Fail("the input is C/E: a channel from 0 to 3 and a sub-channel from 0 to 15", problem);
  char fields[kMostFields][kFieldSize];
  int count = Split(equals + 1, fields);
  if (count < 2) return Fail(kForm, problem);
  if (!ReadShape(fields[0], g.shape))
    return Fail("the shape is sine, triangle, square or dc", problem);
  bool dc = g.shape == GeneratorShape::kDc;
  // Can only be decided once the shape is known, since dc may stop after its level.
  if (count < 3 && !dc) return Fail(kForm, problem);
  if (!Scaled(fields[1], kVolts, g.amplitudeVolts) || (!dc && g.amplitudeVolts < 0.0))
    return Fail(dc ? "the level is in volts, such as 1.2V or -250mV"
                   : "the amplitude is 0 V or more, such as 4.5V or 250mV",
                problem);
  if (!ReadFrequency(count > 2 ? fields[2] : nullptr, g.shape, g.hertz, problem)) return false;
  if (count > 3 && !Scaled(fields[3], kVolts, g.offsetVolts))
    return Fail("the offset is in volts, such as 1V or -250mV", problem);
  // The two magnitudes add up to the signal's furthest reach: 15 V about -5.1 V gets to -20.1 V
  // and is refused.
  if (std::fabs(g.amplitudeVolts) + std::fabs(g.offsetVolts) > kMaxGeneratorVolts)
    return Fail("the signal reaches beyond +-20 V", problem);
  return true;
}

bool AddGenerator(const char* text, SignalGenerators& generators, const char*& problem) {
  SignalGenerator g;
  if (!ParseGenerator(text, g, problem)) return false;
  // One an input: so there is room for every input's.
  for (int i = 0; i < generators.count; ++i)
    if (generators.list[i].input == g.input)
      return Fail("that input has a generator already", problem);
  generators.list[generators.count++] = g;
  return true;
}

double GeneratorVolts(const SignalGenerator& g, int64_t boardNs) {
  double cycles = g.hertz * static_cast<double>(boardNs) * 1e-9;
  // Keeps the part of the period gone by: 13 Hz at 100 ms is 1.3 cycles, phase 0.3.
  double phase = cycles - std::floor(cycles);
  switch (g.shape) {
    case GeneratorShape::kSine:
      return g.offsetVolts + g.amplitudeVolts * std::sin(kTwoPi * phase);
    case GeneratorShape::kTriangle:
      return g.offsetVolts + g.amplitudeVolts * Triangle(phase);
    case GeneratorShape::kSquare:
      return g.offsetVolts + (phase < 0.5 ? g.amplitudeVolts : -g.amplitudeVolts);
    case GeneratorShape::kDc:
      break;
  }
  // Reached by dc alone, whose level is the sum and ignores the phase.
  return g.offsetVolts + g.amplitudeVolts;
}
