// The simulated Model Q47: the facts its inputs and its converter are built
// on, for the code and the tests that measure them, and its own control
// beyond the four port operations, for its tests, which would otherwise
// wait for its clock. How each piece works is in sim_board.cpp's header.
#pragma once

#include <cstdint>

// Where the board is jumpered, and its bus timing.
inline constexpr uint16_t kSimBase = 600;
inline constexpr int64_t kSimAccessNs = 1000;       // one bus cycle
inline constexpr int64_t kSimConversionNs = 10000;  // command write to ready

// The converter's own white noise on every input, in codes (RMS).
inline constexpr double kSimNoiseCodes = 2.2;

// The steady level of an input that carries no test signal, in volts:
// channels 0 to 3 lie 2.4 V apart from -3.6 V, each sub-channel 0.08 V above
// the one before; channels above 3 repeat them, 0.02 V higher per four.
constexpr double SimSteadyVolts(uint8_t input) {
  int channel = input >> 4;
  int subChannel = input & 0x0F;
  return -3.6 + 2.4 * (channel & 3) + 0.08 * subChannel + 0.02 * (channel >> 2);
}

// The test signals: command bytes (channel 3, sub-channels 12 to 15).
inline constexpr uint8_t kSimGroundInput = 0x3C;     // 0 V
inline constexpr uint8_t kSimReferenceInput = 0x3D;  // +4.096 V, flicker and drift
inline constexpr uint8_t kSimSineInput = 0x3E;
inline constexpr uint8_t kSimTriangleInput = 0x3F;

// True for the four inputs above.
constexpr bool IsSimTestSignal(uint8_t input) {
  return input >= kSimGroundInput && input <= kSimTriangleInput;
}

inline constexpr double kSimReferenceVolts = 4.096;
// The reference's drift: it rises this fast for kSimDriftTurnSeconds from
// the board's first access, falls as fast for as long, and so on.
inline constexpr double kSimDriftVoltsPerMinute = 60e-6;
inline constexpr double kSimDriftTurnSeconds = 3600.0;
// Its flicker (1/f) noise: a sum of kSimFlickerOctaves values, each uniform
// in +-kSimFlickerOctaveVolts and held for kSimFlickerShortestNs times 2 to
// the octave's number. Its Allan deviation is flat at about
// kSimFlickerFloorCodes from a few milliseconds to minutes.
inline constexpr int kSimFlickerOctaves = 24;
inline constexpr int64_t kSimFlickerShortestNs = 100000;
inline constexpr double kSimFlickerOctaveVolts = 70e-6;
inline constexpr double kSimFlickerFloorCodes = 0.4;

// The sine and the triangle both start at 0 V rising, slightly over full
// scale, so each clips at both ends of the converter.
inline constexpr double kSimSineVolts = 5.1;  // amplitude around 0 V
inline constexpr double kSimSineHertz = 7.3;
inline constexpr double kSimTriangleVolts = 5.1;
inline constexpr double kSimTriangleHertz = 0.3;

// The converter's non-linearity, in codes as GetConv sees them (the word
// with bit 15 flipped: 0 is -5 V, 32768 is 0 V). An S-shaped bow of at most
// kSimBowCodes (zero at both ends and at 0 V, positive above 0 V: a steady
// input there reads that much high), each transition moved by at most
// kSimTransitionScatterCodes more (so neighbouring codes differ in width by
// up to twice that), and the codes below: a missing code has width 0, its
// two neighbours 1.5; a wide code has width 2, its two neighbours 0.5.
inline constexpr double kSimBowCodes = 2.0;
inline constexpr double kSimTransitionScatterCodes = 0.25;
inline constexpr uint16_t kSimMissingCodes[] = {24576, 49152};  // -1.25 V, +2.5 V
inline constexpr uint16_t kSimWideCodes[] = {16384, 40960};     // -2.5 V, +1.25 V

// Multiplexer settling: after a command byte that names another input than
// the one before, the input seen decays from the old one's level towards the
// new one with this time constant; a conversion takes its sample
// kSimSampleDelayNs after its command write.
inline constexpr int64_t kSimSettlingNs = 2000;
inline constexpr int64_t kSimSampleDelayNs = 6000;

// The analog level of `input` at `boardNs` after the board's first access,
// in volts: a steady level, a test signal or a generator's signal
// (SetGenerators), without the converter's noise and before settling.
double SimInputVolts(uint8_t input, int64_t boardNs);

// The analog level, in codes (code k's ideal centre is k), at which the
// converter's output changes from `code` - 1 to `code` (1 to 65535).
double SimTransitionCodes(int code);

// The code the converter gives for `volts`, noise left out: clipped at 0
// (word 0x8000) and 65535 (word 0x7FFF).
uint16_t SimCodeOf(double volts);

// The environment variable that, set to kSimClockStepped, has a whole
// q47-sim run on the stepped clock (SimBoardReset), for tests of whole
// programs; read once at start-up (OpenBoardPorts).
inline constexpr char kSimClockVariable[] = "Q47_SIM_CLOCK";
inline constexpr char kSimClockStepped[] = "stepped";

// Back to the state at program start: no conversion, the multiplexer on no
// input, no generator, the noise from its seed, the board's clock starting at the next
// access. With `stepped`, that clock no longer follows the monotonic clock:
// each access comes exactly one bus cycle after the one before (or after a
// skip or a BoardSleepUntil), so a test knows every time and every outcome,
// and never waits.
void SimBoardReset(bool stepped);

// Moves the simulated board's clock `ns` ahead, as if that much time had
// passed with the bus idle; the accesses after it keep their timing.
void SimBoardSkip(int64_t ns);

// The board's clock: nanoseconds from its first access to the last one.
int64_t SimBoardNs();

// The conversions started so far: one a command byte written to the board.
uint64_t SimBoardConversions();

// Where the board counts its conversions: exported from q47-sim under this
// name (kSimConversionCounterSymbol), so that a library preloaded for the
// benchmarks can point it at a counter of its own before the program's
// first access, and count readings with no hook in the program.
extern "C" {
extern uint64_t* simConversionCounter;
}
inline constexpr char kSimConversionCounterSymbol[] = "simConversionCounter";
