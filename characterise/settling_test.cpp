// The figures a scan takes from one input's readings in order.
#include "characterise/settling.h"

#include <gtest/gtest.h>

#include <vector>

#include "capture/stats.h"

namespace {

// `count` readings alternating level and level + 1, after `lead`.
std::vector<int> Settled(int level, int count, std::vector<int> lead = {}) {
  std::vector<int> codes = lead;
  for (int i = 0; i < count; ++i) codes.push_back(level + i % 2);
  return codes;
}

TEST(Settling, StepFromThePreviousInput) {
  // The second half starts at index 12 and alternates 40000 and 40001, so the mean is 40000.5.
  // Differences of 1 give a band of 1 + 3 * 0.707 = 3.12, which leaves out 30000 and 39900 but not
  // the next code, 40000.
  std::vector<int> codes = Settled(40000, 22, {30000, 39900});
  InputScan s = ScanFigures(codes.data(), static_cast<int>(codes.size()));
  EXPECT_EQ(s.readings, 24);
  EXPECT_DOUBLE_EQ(s.meanCode, 40000.5);
  EXPECT_DOUBLE_EQ(s.sigmaCodes, 0.5);
  EXPECT_EQ(s.peakToPeakCodes, 1);
  EXPECT_DOUBLE_EQ(s.noiseFree, 16.0);
  ASSERT_EQ(s.firstCount, 3);
  EXPECT_DOUBLE_EQ(s.first[0], -10000.5);
  EXPECT_DOUBLE_EQ(s.first[1], -100.5);
  EXPECT_DOUBLE_EQ(s.first[2], -0.5);
  EXPECT_EQ(s.settleReadings, 2);
  EXPECT_EQ(s.flags, 0u);
}

struct FlagCase {
  const char* name;
  std::vector<int> codes;
  unsigned flags;
  int settle;
};

// A steady ramp from 20000 to 21950 that never levels off.
std::vector<int> Drifting() {
  std::vector<int> codes;
  for (int i = 0; i < 40; ++i) codes.push_back(20000 + 50 * i);
  return codes;
}

TEST(Settling, Flags) {
  // In the drifting case the second half has mean 21475 and a band of about 107. Reading 27, at
  // 21350, is 125 away; reading 28, at 21400, is 75 away and counts as settled, past the halfway
  // mark of 20.
  const FlagCase cases[] = {
      {"settled at once", Settled(12345, 10), 0, 0},
      {"at 0 V", Settled(32767, 10), kFlagShorted, 0},
      {"one reading at the top", Settled(65534, 10), kFlagClipped, 0},
      {"one at the bottom", Settled(0, 10), kFlagClipped, 0},
      // 50 codes a reading: the second half's mean is reached only in it.
      {"drifting", Drifting(), kFlagOpen, 28},
      {"time-outs left out", Settled(500, 6, {kNoCode, 9000, kNoCode}), 0, 1},
  };
  for (const FlagCase& c : cases) {
    InputScan s = ScanFigures(c.codes.data(), static_cast<int>(c.codes.size()));
    EXPECT_EQ(s.flags, c.flags) << c.name;
    EXPECT_EQ(s.settleReadings, c.settle) << c.name;
  }
}

TEST(Settling, NoReadings) {
  // With time-outs alone, ScanFigures must return before it divides by the number of readings.
  int codes[] = {kNoCode, kNoCode};
  InputScan s = ScanFigures(codes, 2);
  EXPECT_EQ(s.readings, 0);
  EXPECT_EQ(s.flags, 0u);
}

}  // namespace
