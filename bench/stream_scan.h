// Reads the byte stream a program writes to its terminal and tells which
// bytes belong to polled readings, which to the statistics panel, and which
// to everything else.
//
// The terminal console writes only what changes the window, each piece after
// a cursor move (ESC [ row ; column H). A move into the reading column
// (rows 13 to 22, left of the panel's column 40) or onto the digital input's
// state field at (57, 4) starts reading bytes, as does the cursor hide
// (ESC [ ? 25 l) that begins the readings; a move into the panel (rows 14 to
// 20, columns 40 on) starts panel bytes; any other move or a screen erase
// starts other bytes. The positions are polled mode's own (polled/panel.h).
#pragma once

#include <cstddef>
#include <cstdint>

enum ScanPart { kScanOther, kScanReading, kScanPanel, kScanParts };

struct StreamScan {
  uint64_t bytes[kScanParts] = {};
  // The parser's state between calls.
  int state = 0;
  int params[4] = {};
  int paramCount = 0;
  bool privateMarker = false;
  uint64_t pending = 0;  // bytes of the escape sequence being read
  ScanPart part = kScanOther;
};

// Takes the next `length` bytes of output.
void ScanBytes(StreamScan& scan, const char* data, size_t length);

// Bytes of every part together.
uint64_t ScanTotal(const StreamScan& scan);
