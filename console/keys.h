// Decoding of the bytes a terminal sends into the program's key codes: a
// pure function over bytes, so the terminal console can feed it whatever has
// arrived and tests can feed it tables.
//
// A key with a character is its byte (Enter 13, Escape 27, Backspace 8 or
// 127), or its Unicode code point for a multi-byte UTF-8 character. A known
// escape sequence is a key without a character: 0, then the PC keyboard's
// second code (Up 72, Down 80, Left 75, Right 77, Home 71, End 79, PgUp 73,
// PgDn 81, Ins 82, Del 83, F1-F10 59-68, F11 133, F12 134: named in
// console.h). An unknown
// sequence, or one cut off, gives no key at all; so does a terminal's answer
// to a device status request (ESC [ 0 n), which is marked as that, or its
// report of synchronised output (ESC [ ? 2026 ; Ps $ y).
#pragma once

#include <cstddef>

// Longest sequence taken; a longer one is swallowed up to here.
constexpr std::size_t kMaxSequence = 64;

struct DecodedKey {
  std::size_t consumed;  // bytes taken from the start; 0 means wait for more
  int count;             // key codes produced: 0, 1 or 2
  int codes[2];
  bool answer;  // the bytes taken were a status answer (ESC [ 0 n), no key
  // The bytes taken were the terminal's report of synchronised output
  // (DECRPM, ESC [ ? 2026 ; Ps $ y), no key: Ps (0 not known, 1 or 2 set
  // or reset, 3 or 4 always so); -1 for anything else.
  int syncReport = -1;
};

// Decodes the first key in bytes[0, length). When the bytes could still grow
// into a longer sequence and `final` is false, consumes nothing (the caller
// waits up to about 50 ms for more, then calls again with `final` true: a
// lone ESC is then Escape, a cut-off sequence is swallowed).
DecodedKey DecodeKey(const unsigned char* bytes, std::size_t length, bool final);
