/*
 * Feeds terminal output to ScanBytes and checks which part the bytes are counted under. One test
 * sends a whole stream cut into pieces of several sizes, the other sends short cursor moves one
 * byte at a time. Both go through ScanInPieces, which keeps one StreamScan across the pieces, so
 * an escape sequence cut in two must still be recognised.
 */
#include "bench/stream_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

StreamScan ScanInPieces(const std::string& bytes, size_t piece) {
  StreamScan scan;
  for (size_t i = 0; i < bytes.size(); i += piece)
    ScanBytes(scan, bytes.data() + i, std::min(piece, bytes.size() - i));
  return scan;
}

TEST(StreamScan, SplitsReadingsPanelAndTheRestAtAnyChunkSize) {
  const std::string header = "\x1b[2J\x1b[1;15HPOLLED  MENU\x1b[24;66H";
  const std::string readings = "\x1b[?25l\x1b[13;6H-3.5999\x1b[4;57Hon \x1b[14;9H6002";
  const std::string panel = "\x1b[14;40HMaximum      -3.5997 v\x1b[20;62H15.5";
  // The bare home move counts as row 1, column 1, outside the panel, so it already ends the panel
  // bytes before the erase comes.
  const std::string menu = "\x1b[H\x1b[2J\x1b[6;27HMain Menu";
  const std::string stream = header + readings + panel + menu;
  for (size_t piece : {1, 2, 3, 7, 1000}) {
    SCOPED_TRACE(piece);
    StreamScan scan = ScanInPieces(stream, piece);
    EXPECT_EQ(scan.bytes[kScanReading], readings.size());
    EXPECT_EQ(scan.bytes[kScanPanel], panel.size());
    EXPECT_EQ(scan.bytes[kScanOther], header.size() + menu.size());
    EXPECT_EQ(ScanTotal(scan), stream.size());
  }
}

TEST(StreamScan, TellsThePartByWhereTheCursorGoes) {
  struct Case {
    const char* name;
    std::string move;
    ScanPart part;
  };
  const Case cases[] = {
      {"reading rows 13 and 22", "\x1b[13;2H\x1b[22;12H", kScanReading},
      {"row 12 is the header", "\x1b[12;2H", kScanOther},
      {"row 23 is below the column", "\x1b[23;2H", kScanOther},
      {"state field", "\x1b[4;57H", kScanReading},
      {"rest of row 4", "\x1b[4;43H", kScanOther},
      {"panel rows", "\x1b[14;40H\x1b[20;62H", kScanPanel},
      {"hint line", "\x1b[24;1H", kScanOther},
      {"f form", "\x1b[17;2f", kScanReading},
      {"home", "\x1b[H", kScanOther},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamScan scan = ScanInPieces(c.move + "x", 1);
    EXPECT_EQ(scan.part, c.part);
    // A move's own bytes count towards the part it leads to, as EndCsi sets the part before the
    // pending bytes are added; rows with two moves stay within one part.
    EXPECT_EQ(scan.bytes[c.part], c.move.size() + 1);
  }
}

}  // namespace
