// The readings as a sigrok session file (--format sr, version 2): a zip
// holding "version" ("2"), "metadata" (an INI of the device: its sample
// rate and one analog channel per input, named "1/3"), and each channel's
// samples as little-endian 32-bit floats in volts, in chunks
// "analog-1-CHANNEL-CHUNK"; a time-out is -10 V. A "q47" entry holds the
// CSV header's comment lines, so that --from can read the file back.
// sigrok-cli and PulseView open it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/output_module.h"

extern const OutputModule kSigrokOutput;

// What a session file holds for --from: capture's comment lines, the
// device's rate and each analog channel's samples in order.
struct SigrokSession {
  std::string comments;  // the "q47" entry; "" when there is none
  uint64_t rate;         // samples a second each channel; 0 when not said
  std::vector<std::vector<float>> channels;
};

// Reads the session file in `bytes`; null when good, else what is wrong.
const char* ReadSigrokSession(const unsigned char* bytes, size_t size, SigrokSession& session);
