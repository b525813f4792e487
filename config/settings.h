// The program-wide settings and their file, "Q47ewin.cfg" in the current
// directory: 74 lines of decimal text with CR LF line ends, shared with the
// other program of the board family, which owns the carried fields.
#pragma once

#include <cstdint>

constexpr int kControlCodes = 65;

struct Settings {
  uint32_t adc;                   // base I/O address, decimal in the file
  double hertzRate;               // carried
  uint32_t averaging;             // conversions per reading
  uint32_t heldA;                 // carried
  uint32_t heldB;                 // carried
  uint32_t heldC;                 // carried
  uint8_t controlCode;            // channel in bits 7-4, sub-channel in bits 3-0
  uint32_t cCode[kControlCodes];  // carried
  uint32_t heldTail;              // carried, on lines 73 and 74
};

// All zero at program start.
extern Settings settings;

// Fills `settings` from the file: 1 when it was opened (whatever it held),
// 0 when it could not be, the defaults then set.
int16_t ReadConfig();

// Saves `settings`: 1 when the whole file was written, 0 otherwise, the old
// file then left as it was. Changes no field and shows nothing.
int16_t WriteConfig();
