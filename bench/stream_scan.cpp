#include "bench/stream_scan.h"

#include <cstring>

#include "polled/panel.h"

namespace {

enum { kGround, kEscape, kEscapeIntermediate, kCsi };

// What the bytes written from (column, row) on belong to: the reading
// column (left of the panel) and the digital input's state field to the
// readings, the panel's rows from its column on to the panel; where polled
// mode puts them (polled/panel.h).
ScanPart PartAt(int column, int row) {
  if (row >= kFirstReadingRow && row <= kLastReadingRow && column < kPanelColumn)
    return kScanReading;
  if (row == kDigitalInputRow && column >= kDigitalInputColumn &&
      column < kDigitalInputColumn + kDigitalInputWidth)
    return kScanReading;
  if (row >= kPanelFirstRow && row <= kPanelLastRow && column >= kPanelColumn) return kScanPanel;
  return kScanOther;
}

// A complete CSI sequence with final byte `final`: cursor moves and erases
// decide which part the following bytes belong to.
void EndCsi(StreamScan& scan, char final) {
  if (final == 'H' || final == 'f') {
    int row = scan.paramCount > 0 && scan.params[0] > 0 ? scan.params[0] : 1;
    int column = scan.paramCount > 1 && scan.params[1] > 0 ? scan.params[1] : 1;
    scan.part = PartAt(column, row);
  } else if (final == 'J') {
    scan.part = kScanOther;
  } else if (final == 'l' && scan.privateMarker && scan.paramCount == 1 && scan.params[0] == 25) {
    scan.part = kScanReading;  // each reading starts by hiding the cursor
  }
}

void Ground(StreamScan& scan, char c) {
  if (c == '\x1b') {
    scan.state = kEscape;
    scan.pending = 1;
    return;
  }
  ++scan.bytes[scan.part];
}

void Escape(StreamScan& scan, char c) {
  ++scan.pending;
  if (c == '[') {
    scan.state = kCsi;
    scan.paramCount = 0;
    scan.privateMarker = false;
    std::memset(scan.params, 0, sizeof scan.params);
    return;
  }
  if (c >= 0x20 && c <= 0x2F) {
    scan.state = kEscapeIntermediate;
    return;
  }
  scan.bytes[scan.part] += scan.pending;
  scan.state = kGround;
}

void Csi(StreamScan& scan, char c) {
  ++scan.pending;
  if (c >= '0' && c <= '9') {
    if (scan.paramCount == 0) scan.paramCount = 1;
    int& p = scan.params[scan.paramCount - 1];
    if (p < 10000) p = p * 10 + (c - '0');
    return;
  }
  if (c == ';') {
    if (scan.paramCount == 0) scan.paramCount = 1;
    if (scan.paramCount < 4) ++scan.paramCount;
    return;
  }
  if (c == '?') scan.privateMarker = true;
  if (c >= 0x20 && c <= 0x3F) return;  // private markers and intermediates
  EndCsi(scan, c);
  scan.bytes[scan.part] += scan.pending;
  scan.state = kGround;
}

}  // namespace

void ScanBytes(StreamScan& scan, const char* data, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    char c = data[i];
    switch (scan.state) {
      case kGround:
        Ground(scan, c);
        break;
      case kEscape:
        Escape(scan, c);
        break;
      case kEscapeIntermediate:
        ++scan.pending;
        if (c < 0x20 || c > 0x2F) {
          scan.bytes[scan.part] += scan.pending;
          scan.state = kGround;
        }
        break;
      default:
        Csi(scan, c);
        break;
    }
  }
}

uint64_t ScanTotal(const StreamScan& scan) {
  uint64_t total = 0;
  for (uint64_t b : scan.bytes) total += b;
  return total;
}
