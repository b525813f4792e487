// A simulated Model Q47 behind the four port operations, jumpered at base
// 600, on a bus with ISA timing. Its figures are in sim_board.h.
//
// Registers (byte ports; a 32-bit access is four byte accesses in one bus
// cycle, lowest byte at the port named):
//
//   600  write  command byte: starts a conversion of the input it names
//        read   status: 0x02 ready once the conversion time has passed since
//               the last command, 0x80 digital input off; other bits 0
//   601  read   result, low byte of the two's complement word
//   602  read   result, high byte
//   603  read   the command byte of the conversion whose result 601-602 hold
//   604  read   0 (as do 605 to 607, the rest of the board's eight ports)
//
// Writes to 601 to 607 are ignored. Every other port has nothing behind it
// and reads as 0, or as 0xFF with the floating bus (SetFloatingBus), as on
// most PCs: there the ready bit shows, so every empty base looks like a
// board whose readings never move.
//
// Timing: each access takes a 1 us bus cycle (a busy wait on the monotonic
// clock; accesses that come on time follow one another on a 1 us grid, a
// late one starts the grid anew), a conversion takes 10 us, and the digital
// input toggles every 3 s. Until a conversion has finished, 601-603 still
// hold the one before. The board's clock starts at its first access. Stepped
// (SimBoardReset, or Q47_SIM_CLOCK=stepped), it is no wall's: every access
// is one bus cycle after the one before, and a sleep (BoardSleepUntil) or a
// skip moves it on, so nothing waits and the machine's load changes nothing.
//
// A conversion, all of it fixed by the board's clock and one seed:
//   1. The input. Every input has a steady level (SimSteadyVolts), except the
//      test signals on channel 3: sub-channel 12 grounded (0 V); 13 a
//      +4.096 V reference with flicker noise (octaves of held random
//      values, the Voss-McCartney way, so its spectrum falls as 1/f) and a
//      drift of 60 uV a minute that turns every hour; 14 a sine of 5.1 V at
//      7.3 Hz; 15 a triangle of 5.1 V at 0.3 Hz. A signal generator
//      (SetGenerators, board/generator.h) puts its signal on any input in
//      place of these; the steps below apply to it as to every input.
//   2. The multiplexer. A command byte that names another input than the
//      last one switches it; the level seen then decays from the old
//      input's (as it was seen at the switch) towards the new one's with a
//      time constant of 2 us. The conversion samples 6 us after its command
//      write, so the first conversion after a switch keeps 5% of the step
//      and the one after it 0.012%. At power-up it settles at once on the
//      first input named.
//   3. The converter's white Gaussian noise of 2.2 codes (so that a block's
//      effective resolution reads about 14.5 bits), then its transfer
//      function: the ideal code transitions moved by an S-shaped bow of at
//      most 2 codes, a fixed scatter of up to 0.25 code each (a hash of the
//      code), and two missing and two double-width codes; clipped at words
//      0x8000 and 0x7FFF. The latched word is that code with bit 15 flipped.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "board/ports.h"
#include "board/sim_board.h"
#include "posix/clock.h"

namespace {

constexpr int64_t kDigitalPeriodNs = 3000000000;
constexpr double kTwoPi = 6.283185307179586;
// Past this long after a switch, what is left of the step is below 1e-17.
constexpr int64_t kSettledNs = 40 * kSimSettlingNs;
// The bow's cubic s (1 - s^2) peaks at 2 / (3 sqrt 3).
constexpr double kBowShape = kSimBowCodes * 2.598076211353316;
constexpr uint64_t kNoiseSeed = 0x51473647ull;
constexpr uint64_t kScatterSeed = 0x51475343ull;
constexpr uint64_t kFlickerSeed = 0x5147464Cull;

struct SimBoard {
  int64_t epoch;        // the first access: the digital input starts off
  int64_t lastAccess;   // when the last access started
  int64_t started;      // when the last command was written
  bool converting;      // a command has been written and not yet latched
  uint8_t input;        // the command byte of the conversion in progress
  uint16_t pending;     // its result, shown once the conversion time has passed
  uint8_t resultInput;  // what 601 to 603 show
  uint16_t result;
  uint64_t seed;
  bool haveSpare;  // Box-Muller gives two normals per draw
  double spare;
  int muxInput;        // the input the multiplexer is on; -1 before the first command
  int64_t switchedAt;  // when it switched to it
  double stepVolts;    // what it saw then minus that input's level
  bool stepped;        // the clock moves one bus cycle per access
  int64_t steppedNs;   // that clock
};

constexpr SimBoard kPowerOn = {0,          0,     0,   false, 0, 0,   0,     0,
                               kNoiseSeed, false, 0.0, -1,    0, 0.0, false, 0};

SimBoard sim = kPowerOn;
int64_t clockAhead = 0;    // SimBoardSkip's total
uint64_t conversions = 0;  // started since power-on, where simConversionCounter points
bool floatingBus = false;

// The built-in test signals, and where a generator drives an input: by
// command byte, 1 more than its index in `generators`, 0 for none.
constexpr SignalGenerator kSineSignal = {kSimSineInput, GeneratorShape::kSine, kSimSineVolts,
                                         kSimSineHertz, 0.0};
constexpr SignalGenerator kTriangleSignal = {kSimTriangleInput, GeneratorShape::kTriangle,
                                             kSimTriangleVolts, kSimTriangleHertz, 0.0};
SignalGenerators generators;
uint8_t generatorOf[256];

void TakeGeneratorsOff() {
  generators.count = 0;
  for (uint8_t& index : generatorOf) index = 0;
}

// The board's clock: the monotonic clock (or the stepped one), plus any
// time skipped.
int64_t Now() {
  if (sim.stepped) return sim.steppedNs + clockAhead;
  return MonotonicNanoseconds() + clockAhead;
}

// Waits for the next bus cycle, 1 us after the previous access began;
// returns this access's start.
int64_t BusCycle() {
  sim.steppedNs += kSimAccessNs;
  int64_t now = Now();
  if (sim.epoch == 0) sim.epoch = now;
  int64_t due = sim.lastAccess + kSimAccessNs;
  while (now < due) now = Now();
  // An access that comes on time keeps the bus on its 1 us grid, so the
  // clock's own overshoot does not add up from access to access.
  sim.lastAccess = now - due < kSimAccessNs ? due : now;
  return sim.lastAccess;
}

// SplitMix64's output function: a well-mixed 64-bit value for `z`.
uint64_t Mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Uniform in [-1, 1) from a hash.
double Signed(uint64_t hash) {
  return static_cast<double>(hash >> 11) / 4503599627370496.0 - 1.0;
}

// Uniform in (0, 1], the next from the noise generator.
double Uniform() {
  return (static_cast<double>(Mix(sim.seed += 0x9E3779B97F4A7C15ull) >> 11) + 1.0) /
         9007199254740992.0;
}

double Gaussian() {
  if (sim.haveSpare) {
    sim.haveSpare = false;
    return sim.spare;
  }
  double radius = std::sqrt(-2.0 * std::log(Uniform()));
  double angle = kTwoPi * Uniform();
  sim.spare = radius * std::sin(angle);
  sim.haveSpare = true;
  return radius * std::cos(angle);
}

double DriftVolts(int64_t boardNs) {
  double seconds = static_cast<double>(boardNs) * 1e-9;
  double turns = std::floor(seconds / kSimDriftTurnSeconds);
  double into = seconds - turns * kSimDriftTurnSeconds;
  bool rising = std::fmod(turns, 2.0) == 0.0;
  return kSimDriftVoltsPerMinute / 60.0 * (rising ? into : kSimDriftTurnSeconds - into);
}

double FlickerVolts(int64_t boardNs) {
  // Which value each octave holds: the shortest one's count, halved per
  // octave. The sum changes only with that count, so the last one is kept.
  static uint64_t lastShortest = ~0ull;
  static double lastVolts = 0.0;
  uint64_t shortest = static_cast<uint64_t>(boardNs / kSimFlickerShortestNs);
  if (shortest == lastShortest) return lastVolts;
  double sum = 0.0;
  for (int octave = 0; octave < kSimFlickerOctaves; ++octave)
    sum += Signed(Mix(kFlickerSeed + (static_cast<uint64_t>(octave) << 56) + (shortest >> octave)));
  lastShortest = shortest;
  lastVolts = kSimFlickerOctaveVolts * sum;
  return lastVolts;
}

// Where the converter's bow moves code `code`'s transition, in codes.
double Bow(int code) {
  double s = (code - 32768) / 32768.0;
  return kBowShape * s * (1.0 - s * s);
}

// The transition of `code` where it lies next to a missing or wide code
// (then true), at its place from that code, bow included.
bool NearOddCode(int code, double& transition) {
  // Transitions of codes -1, 0, +1 and +2 from the odd code, from its centre.
  static constexpr double kMissing[] = {-1.5, 0.0, 0.0, 1.5};
  static constexpr double kWide[] = {-1.5, -1.0, 1.0, 1.5};
  for (int odd : kSimMissingCodes) {
    if (code >= odd - 1 && code <= odd + 2) {
      transition = odd + kMissing[code - odd + 1] - Bow(odd);
      return true;
    }
  }
  for (int odd : kSimWideCodes) {
    if (code >= odd - 1 && code <= odd + 2) {
      transition = odd + kWide[code - odd + 1] - Bow(odd);
      return true;
    }
  }
  return false;
}

// `codes` within the converter's range of codes.
int ClampToCodes(double codes) {
  return static_cast<int>(std::fmin(std::fmax(codes, 0.0), 65535.0));
}

// The converter's code for an analog level in codes: the highest code whose
// transition lies at or below it. The guess from the bow is at most a code
// or two off.
int Quantize(double codes) {
  int code = ClampToCodes(std::floor(codes + 0.5 + Bow(ClampToCodes(codes))));
  while (code > 0 && codes < SimTransitionCodes(code)) --code;
  while (code < 65535 && codes >= SimTransitionCodes(code + 1)) ++code;
  return code;
}

// What the converter sees through the multiplexer at `at` on the board's clock.
double SeenVolts(int64_t at) {
  double volts = SimInputVolts(static_cast<uint8_t>(sim.muxInput), at - sim.epoch);
  int64_t since = at - sim.switchedAt;
  if (since < kSettledNs && sim.stepVolts != 0.0)
    volts += sim.stepVolts * std::exp(-static_cast<double>(since) / kSimSettlingNs);
  return volts;
}

void Switch(uint8_t input, int64_t now) {
  if (sim.muxInput == input) return;
  sim.stepVolts = sim.muxInput < 0 ? 0.0 : SeenVolts(now) - SimInputVolts(input, now - sim.epoch);
  sim.muxInput = input;
  sim.switchedAt = now;
}

// The word of a conversion of `input` started at `now`.
uint16_t Sample(uint8_t input, int64_t now) {
  Switch(input, now);
  double codes =
      SeenVolts(now + kSimSampleDelayNs) * kCountsPerVolt + 32768.0 + kSimNoiseCodes * Gaussian();
  return static_cast<uint16_t>(Quantize(codes) ^ 0x8000);
}

bool Done(int64_t now) {
  return sim.converting && now >= sim.started + kSimConversionNs;
}

void Latch(int64_t now) {
  if (!Done(now)) return;
  sim.result = sim.pending;
  sim.resultInput = sim.input;
  sim.converting = false;
}

void WriteByte(uint16_t port, uint8_t value, int64_t now) {
  if (port != kSimBase) return;
  ++*simConversionCounter;
  Latch(now);  // a conversion cut short leaves the old result
  sim.converting = true;
  sim.started = now;
  sim.input = value;
  sim.pending = Sample(value, now);
}

uint8_t Status(int64_t now) {
  bool ready = sim.started != 0 && (now >= sim.started + kSimConversionNs);
  bool digitalOn = ((now - sim.epoch) / kDigitalPeriodNs) % 2 == 1;
  return static_cast<uint8_t>((ready ? 0x02 : 0) | (digitalOn ? 0 : 0x80));
}

uint8_t ReadByte(uint16_t port, int64_t now) {
  Latch(now);
  switch (port) {
    case kSimBase:
      return Status(now);
    case kSimBase + 1:
      return static_cast<uint8_t>(sim.result);
    case kSimBase + 2:
      return static_cast<uint8_t>(sim.result >> 8);
    case kSimBase + 3:
      return sim.resultInput;
    default:
      return floatingBus && (port < kSimBase || port >= kSimBase + 8) ? 0xFF : 0;
  }
}

}  // namespace

uint64_t* simConversionCounter = &conversions;

uint8_t PortInB(uint16_t port) {
  return ReadByte(port, BusCycle());
}

uint32_t PortInD(uint16_t port) {
  int64_t now = BusCycle();
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i)
    value |= static_cast<uint32_t>(ReadByte(static_cast<uint16_t>(port + i), now)) << (8 * i);
  return value;
}

void PortOutB(uint16_t port, uint8_t value) {
  WriteByte(port, value, BusCycle());
}

void PortOutD(uint16_t port, uint32_t value) {
  int64_t now = BusCycle();
  for (int i = 0; i < 4; ++i)
    WriteByte(static_cast<uint16_t>(port + i), static_cast<uint8_t>(value >> (8 * i)), now);
}

const char* OpenBoardPorts() {
  const char* clock = std::getenv(kSimClockVariable);
  sim.stepped = clock && std::strcmp(clock, kSimClockStepped) == 0;
  return nullptr;
}

bool HasFloatingBusOption() {
  return true;
}

void SetFloatingBus(bool floating) {
  floatingBus = floating;
}

bool SetGenerators(const SignalGenerators& list) {
  TakeGeneratorsOff();
  int count = list.count < kMaxGenerators ? list.count : kMaxGenerators;
  for (int i = 0; i < count; ++i) {
    generators.list[i] = list.list[i];
    generatorOf[list.list[i].input] = static_cast<uint8_t>(i + 1);
  }
  generators.count = count;
  return true;
}

double SimInputVolts(uint8_t input, int64_t boardNs) {
  if (generatorOf[input]) return GeneratorVolts(generators.list[generatorOf[input] - 1], boardNs);
  switch (input) {
    case kSimGroundInput:
      return 0.0;
    case kSimReferenceInput:
      return kSimReferenceVolts + DriftVolts(boardNs) + FlickerVolts(boardNs);
    case kSimSineInput:
      return GeneratorVolts(kSineSignal, boardNs);
    case kSimTriangleInput:
      return GeneratorVolts(kTriangleSignal, boardNs);
    default:
      return SimSteadyVolts(input);
  }
}

double SimTransitionCodes(int code) {
  double transition;
  if (NearOddCode(code, transition)) return transition;
  double scatter = kSimTransitionScatterCodes * Signed(Mix(kScatterSeed + code));
  return code - 0.5 - Bow(code) - scatter;
}

uint16_t SimCodeOf(double volts) {
  return static_cast<uint16_t>(Quantize(volts * kCountsPerVolt + 32768.0));
}

void SimBoardReset(bool stepped) {
  sim = kPowerOn;
  sim.stepped = stepped;
  clockAhead = 0;
  *simConversionCounter = 0;
  TakeGeneratorsOff();
}

void SimBoardSkip(int64_t ns) {
  clockAhead += ns;
}

int64_t SimBoardNs() {
  return sim.epoch == 0 ? 0 : sim.lastAccess - sim.epoch;
}

uint64_t SimBoardConversions() {
  return *simConversionCounter;
}

int64_t BoardClockNs() {
  return Now();
}

void BoardSleepUntil(int64_t ns) {
  if (sim.stepped)
    clockAhead += ns > Now() ? ns - Now() : 0;
  else
    SleepTowards(ns - clockAhead, kBoardSleepSliceNs);
}
