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

// A reading as polled mode writes it: cursor hidden, the value, the state field.
const std::string kReading = "\x1b[?25l\x1b[13;2H    -1.2345\x1b[4;57Hon ";
const std::string kPanel = "\x1b[14;40HMaximum     -1.2345 v       \x1b[15;40HMinimum";

TEST(StreamScan, SplitsReadingsPanelAndTheRestAtAnyChunkSize) {
  std::string header = "\x1b[2J\x1b[1;15HPOLLED  MENU";
  std::string stream = header + kReading + kReading + kPanel + "\x1b[2J\x1b[6;27HMain Menu";
  for (size_t piece : {1, 2, 3, 7, 1000}) {
    SCOPED_TRACE(piece);
    StreamScan scan = ScanInPieces(stream, piece);
    EXPECT_EQ(scan.readings, 2u);
    EXPECT_EQ(scan.bytes[kScanReading], 2 * kReading.size());
    EXPECT_EQ(scan.bytes[kScanPanel], kPanel.size());
    EXPECT_EQ(ScanTotal(scan), stream.size());
    EXPECT_EQ(scan.mainMenus, 1u);
  }
}

TEST(StreamScan, CountsOnlyMovesToColumnTwoOfTheReadingRows) {
  struct Case {
    const char* name;
    std::string bytes;
    uint64_t readings;
  };
  const Case cases[] = {
      {"rows 13 and 22", "\x1b[13;2H\x1b[22;2H", 2},
      {"row 12 and 23 are not readings", "\x1b[12;2H\x1b[23;2H", 0},
      {"other columns", "\x1b[13;1H\x1b[13;3H\x1b[13H", 0},
      {"f form", "\x1b[17;2f", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ScanInPieces(c.bytes, 1).readings, c.readings);
  }
}

TEST(StreamScan, FindsTextsBrokenAcrossChunksButNotAcrossMoves) {
  EXPECT_EQ(ScanInPieces("press any key to continue", 2).anyKeys, 1u);
  EXPECT_EQ(ScanInPieces("Main\x1b[6;32H Menu", 2).mainMenus, 0u);
}

}  // namespace
