// A signal generator on one of the simulated board's inputs, as q47-sim's
// --generator IN=SHAPE:AMPLITUDE:FREQUENCY[:OFFSET] gives it: the text read
// into a value, and the level the value makes at each instant of the
// board's clock.
#pragma once

#include <cstdint>

enum class GeneratorShape { kSine, kTriangle, kSquare, kDc };

struct SignalGenerator {
  uint8_t input;  // the command byte of its input: channel times 16 plus sub-channel
  GeneratorShape shape;
  double amplitudeVolts;  // the peak about the offset; a dc generator's level
  double hertz;           // 0 for dc
  double offsetVolts;
};

// One generator on each of the 64 inputs at most.
inline constexpr int kMaxGenerators = 64;

// The generators of a command line, each on an input of its own.
struct SignalGenerators {
  SignalGenerator list[kMaxGenerators];
  int count = 0;
};

// The highest generator frequency taken, and the largest level a generator
// may reach either side of 0 V (the converter reads -5 V to +5 V).
inline constexpr double kMaxGeneratorHertz = 1e6;
inline constexpr double kMaxGeneratorVolts = 20.0;

// Reads "C/E=SHAPE:AMPLITUDE:FREQUENCY[:OFFSET]": C 0 to 3, E 0 to 15;
// SHAPE sine, triangle, square or dc; AMPLITUDE in V, mV or uV (4.5V,
// 250mV), 0 or more; FREQUENCY in Hz, kHz or MHz (13Hz, 1.5kHz), above 0
// and at most kMaxGeneratorHertz, left out for dc (or 0Hz), whose
// AMPLITUDE is its level and may be negative; OFFSET in volts, default 0.
// False, with `problem` saying what is wrong in a few words, for anything
// else or a signal that would reach beyond kMaxGeneratorVolts.
bool ParseGenerator(const char* text, SignalGenerator& generator, const char*& problem);

// Adds a generator read from `text` to `generators`; false, with
// `problem`, for a bad text, a second generator on one input, or one more
// than kMaxGenerators.
bool AddGenerator(const char* text, SignalGenerators& generators, const char*& problem);

// The level in volts at `boardNs` after the board's clock started. Every
// shape starts at phase 0 then: a sine and a triangle at the offset and
// rising, a square at its high level for the first half of each period.
double GeneratorVolts(const SignalGenerator& generator, int64_t boardNs);
