// The readings as a WAV file (--format wav): 16-bit PCM, one channel per
// input in the order of --input, at the paced rate each input gets; each
// sample is the reading's averaged code less 32768 (so 0 V is 0 and one
// step of the board is one step of the sample), a time-out 0. The
// settings line of the CSV header ("adc 600, averaging 1, inputs 1/3 2/0,
// rate 100") goes in the INFO chunk's ICMT, the program in ISFT and the
// start in ICRD, so that --from can read the file back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "capture/inputs.h"
#include "capture/output_module.h"

extern const OutputModule kWavOutput;

// The size a WAV's chunk sizes say before they are known: a stream's,
// which readers take as "to the end of the file".
constexpr uint32_t kWavUnknownSize = 0xFFFFFFFF;

// What a WAV's header says: its channels, rate and settings comment, and
// where its samples start. A pure function over the file's first bytes.
struct WavLayout {
  int channels;
  uint32_t rate;        // samples a second each channel
  size_t dataAt;        // offset of the first sample
  uint64_t dataBytes;   // kWavUnknownSize when not said
  const char* comment;  // the ICMT text within `bytes`, or null
  size_t commentLength;
};

// Reads the header of a 16-bit PCM WAV from its first `count` bytes; null
// when good, else what is wrong.
const char* ReadWavLayout(const unsigned char* bytes, size_t count, WavLayout& layout);
