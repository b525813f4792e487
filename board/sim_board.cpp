// A simulated Model Q47 behind the four port operations, jumpered at base
// 600, on a bus with ISA timing.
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
//   604  read   0
//
// Writes to 601 to 604 are ignored. Every other port has nothing behind it
// and reads as 0. A real PC bus usually reads 0xFF there, on which the ready
// bit would show and every empty address would look like a board; 0 keeps
// the ready bit clear, so the other ten bases never answer.
//
// Timing: each access takes a 1 us bus cycle (a busy wait on the monotonic
// clock; accesses that come on time follow one another on a 1 us grid, a
// late one starts the grid anew), a conversion takes 10 us, and the
// digital input toggles every 3 s. Until a conversion has finished, 601-603
// still hold the one before. Each of the 256 inputs has a steady level with
// Gaussian noise of 2.2 counts from a fixed-seed generator (so that a block's
// effective resolution reads about 14.5 bits).
#include <cmath>
#include <ctime>

#include "board/board.h"
#include "board/ports.h"
#include "board/sim_board.h"
#include "posix/clock.h"

namespace {

constexpr uint16_t kSimBase = 600;
constexpr int64_t kAccessNs = 1000;
constexpr int64_t kConversionNs = 10000;
constexpr int64_t kDigitalPeriodNs = 3000000000;
constexpr double kNoiseCounts = 2.2;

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
};

SimBoard sim = {0, 0, 0, false, 0, 0, 0, 0, 0x51473647ull, false, 0.0};
int64_t clockAhead = 0;  // SimBoardSkip's total
uint64_t conversions = 0;

// The board's clock: the monotonic clock, plus any time skipped.
int64_t Now() {
  return MonotonicNanoseconds() + clockAhead;
}

// Waits for the next bus cycle, 1 us after the previous access began;
// returns this access's start.
int64_t BusCycle() {
  int64_t now = Now();
  if (sim.epoch == 0) sim.epoch = now;
  int64_t due = sim.lastAccess + kAccessNs;
  while (now < due) now = Now();
  // An access that comes on time keeps the bus on its 1 us grid, so the
  // clock's own overshoot does not add up from access to access.
  sim.lastAccess = now - due < kAccessNs ? due : now;
  return sim.lastAccess;
}

uint64_t SplitMix() {
  uint64_t z = (sim.seed += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Uniform in (0, 1].
double Uniform() {
  return (static_cast<double>(SplitMix() >> 11) + 1.0) / 9007199254740992.0;
}

double Gaussian() {
  if (sim.haveSpare) {
    sim.haveSpare = false;
    return sim.spare;
  }
  double radius = std::sqrt(-2.0 * std::log(Uniform()));
  double angle = 6.283185307179586 * Uniform();
  sim.spare = radius * std::sin(angle);
  sim.haveSpare = true;
  return radius * std::cos(angle);
}

// The steady level of an input in volts: channels 0 to 3 lie 2.4 V apart
// from -3.6 V, each sub-channel 0.08 V above the one before; channels above
// 3 repeat them, a little higher.
double LevelVolts(uint8_t input) {
  int channel = input >> 4;
  int subChannel = input & 0x0F;
  return -3.6 + 2.4 * (channel & 3) + 0.08 * subChannel + 0.02 * (channel >> 2);
}

uint16_t Sample(uint8_t input) {
  double counts = std::round(LevelVolts(input) * kCountsPerVolt + kNoiseCounts * Gaussian());
  if (counts > 32767.0) counts = 32767.0;
  if (counts < -32768.0) counts = -32768.0;
  return static_cast<uint16_t>(static_cast<int16_t>(counts));
}

bool Done(int64_t now) {
  return sim.converting && now >= sim.started + kConversionNs;
}

void Latch(int64_t now) {
  if (!Done(now)) return;
  sim.result = sim.pending;
  sim.resultInput = sim.input;
  sim.converting = false;
}

void WriteByte(uint16_t port, uint8_t value, int64_t now) {
  if (port != kSimBase) return;
  ++conversions;
  Latch(now);  // a conversion cut short leaves the old result
  sim.converting = true;
  sim.started = now;
  sim.input = value;
  sim.pending = Sample(value);
}

uint8_t Status(int64_t now) {
  bool ready = sim.started != 0 && (now >= sim.started + kConversionNs);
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
      return 0;
  }
}

}  // namespace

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

void SimBoardSkip(int64_t ns) {
  clockAhead += ns;
}

const char* OpenBoardPorts() {
  return nullptr;
}

uint64_t SimBoardConversions() {
  return conversions;
}
