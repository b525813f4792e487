// Reads the byte stream a program writes to its terminal and tells which
// bytes belong to polled readings, which to the statistics panel, and which
// to everything else; counts the readings and a few texts on the way.
//
// A reading begins with a cursor move to column 2 of rows 13 to 22
// (ESC [ row ; 2 H), or with the cursor hide (ESC [ ? 25 l) before it; the
// panel with a move to (40, 14). The bytes from there up to the next of them
// or a screen erase count for it.
#pragma once

#include <cstddef>
#include <cstdint>

enum ScanPart { kScanOther, kScanReading, kScanPanel, kScanParts };

struct StreamScan {
  uint64_t readings = 0;
  uint64_t bytes[kScanParts] = {};
  uint64_t mainMenus = 0;  // "Main Menu" texts seen
  uint64_t anyKeys = 0;    // "press any key" texts seen
  // The parser's state between calls.
  int state = 0;
  int params[4] = {};
  int paramCount = 0;
  bool privateMarker = false;
  uint64_t pending = 0;  // bytes of the escape sequence being read
  ScanPart part = kScanOther;
  char text[16] = {};  // the last printable characters, newest last
};

// Takes the next `length` bytes of output.
void ScanBytes(StreamScan& scan, const char* data, size_t length);

// Bytes of every part together.
uint64_t ScanTotal(const StreamScan& scan);
