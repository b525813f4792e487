/*
 * Feeds readings to UpdateBlockStats on records local to each test, so the program-wide blockStats
 * is not touched. The table gives a fresh record one full block, built so that its mean and
 * deviation can be worked out by hand, and compares what is published. The second test feeds two
 * blocks in a row and looks at the record just before and just after each one completes.
 */
#include "polled/block_stats.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr double kVoltsPerCount = 0.000152588;

// Half the block at +counts and half at -counts: mean 0, deviation `counts`.
std::vector<double> Spread(double counts) {
  std::vector<double> block;
  // Even k takes the plus sign and odd k the minus; 40 readings make 20 of each, which cancel to
  // mean 0. An odd kBlockSize would leave a remainder.
  for (int k = 0; k < kBlockSize; ++k) block.push_back((k % 2 ? -counts : counts) * kVoltsPerCount);
  return block;
}

std::vector<double> Halves(double first, double second) {
  std::vector<double> block(kBlockSize / 2, first);
  block.insert(block.end(), kBlockSize / 2, second);
  return block;
}

// One block and the values it must publish; `readings` needs exactly kBlockSize entries, or count
// does not come back to 1 with a sum of 0.
struct BlockCase {
  const char* name;
  std::vector<double> readings;
  double mean;
  double stdDev;
  double effRes;
};

void PrintTo(const BlockCase& c, std::ostream* out) {
  *out << c.name;
}

class BlockTable : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockTable, PublishesMeanDeviationAndResolution) {
  const BlockCase& c = GetParam();
  BlockStats stats;
  for (double reading : c.readings) UpdateBlockStats(stats, reading);
  EXPECT_NEAR(stats.mean, c.mean, 1e-9);
  EXPECT_NEAR(stats.stdDev, c.stdDev, 1e-7);
  // Compared exactly, since whole and half bit counts have exact double values.
  EXPECT_EQ(stats.effRes, c.effRes);
  EXPECT_EQ(stats.count, 1);
  EXPECT_EQ(stats.sum, 0.0);
}

// 39 zeros and one -10 give the mean -10 / 40 = -0.25 and the variance (39 * 0.0625 + 95.0625) /
// 40 = 2.4375.
std::vector<double> TimeoutLast() {
  std::vector<double> block(kBlockSize - 1, 0.0);
  block.push_back(-10.0);
  return block;
}

// 2.5 counts halve twice to 0.625, giving 16 - 2 + 0.5 = 14.5; 3.5 counts end at 0.875 and get no
// half bit, giving 14. AllEqual also ends below 0.75, but without a halving, so it stays at 16.
INSTANTIATE_TEST_SUITE_P(
    Blocks, BlockTable,
    ::testing::Values(
        BlockCase{"AllEqual", std::vector<double>(kBlockSize, 1.2345), 1.2345, 0.0, 16.0},
        BlockCase{"BelowOneCountNoHalfBit", Spread(0.9), 0.0, 0.9 * kVoltsPerCount, 16.0},
        BlockCase{"ZeroAndFiveCounts", Halves(0.0, 0.00076294), 0.00038147, 0.00038147, 14.5},
        BlockCase{"TimeoutInBlock", TimeoutLast(), -0.25, 1.5612494995995996, 2.5},
        BlockCase{"OneAndAQuarterCounts", Spread(1.25), 0.0, 1.25 * kVoltsPerCount, 15.5},
        BlockCase{"OneAndThreeQuarterCounts", Spread(1.75), 0.0, 1.75 * kVoltsPerCount, 15.0},
        BlockCase{"TwoAndAHalfCounts", Spread(2.5), 0.0, 2.5 * kVoltsPerCount, 14.5},
        BlockCase{"ThreeAndAHalfCounts", Spread(3.5), 0.0, 3.5 * kVoltsPerCount, 14.0},
        BlockCase{"FiveAndAHalfCounts", Spread(5.5), 0.0, 5.5 * kVoltsPerCount, 13.5},
        BlockCase{"SevenCounts", Spread(7.0), 0.0, 7.0 * kVoltsPerCount, 13.0},
        BlockCase{"HundredCounts", Spread(100.0), 0.0, 100.0 * kVoltsPerCount, 9.0},
        // Just either side of each step: a whole bit at 1, 2 and 4 counts,
        // a half bit at 1.5, 3 and 6.
        BlockCase{"JustBelowOneCount", Spread(0.99), 0.0, 0.99 * kVoltsPerCount, 16.0},
        BlockCase{"JustAboveOneCount", Spread(1.01), 0.0, 1.01 * kVoltsPerCount, 15.5},
        BlockCase{"JustBelowOneAndAHalf", Spread(1.49), 0.0, 1.49 * kVoltsPerCount, 15.5},
        BlockCase{"JustAboveOneAndAHalf", Spread(1.51), 0.0, 1.51 * kVoltsPerCount, 15.0},
        BlockCase{"JustBelowTwo", Spread(1.99), 0.0, 1.99 * kVoltsPerCount, 15.0},
        BlockCase{"JustAboveTwo", Spread(2.01), 0.0, 2.01 * kVoltsPerCount, 14.5},
        BlockCase{"JustBelowThree", Spread(2.99), 0.0, 2.99 * kVoltsPerCount, 14.5},
        BlockCase{"JustAboveThree", Spread(3.01), 0.0, 3.01 * kVoltsPerCount, 14.0},
        BlockCase{"JustBelowFour", Spread(3.99), 0.0, 3.99 * kVoltsPerCount, 14.0},
        BlockCase{"JustAboveFour", Spread(4.01), 0.0, 4.01 * kVoltsPerCount, 13.5},
        BlockCase{"JustBelowSix", Spread(5.99), 0.0, 5.99 * kVoltsPerCount, 13.5},
        BlockCase{"JustAboveSix", Spread(6.01), 0.0, 6.01 * kVoltsPerCount, 13.0}),
    [](const ::testing::TestParamInfo<BlockCase>& row) { return row.param.name; });

TEST(BlockStatsTest, PublishesOnlyWhenABlockCompletes) {
  BlockStats stats;
  for (int k = 1; k < kBlockSize; ++k) UpdateBlockStats(stats, k * 0.01);
  EXPECT_EQ(stats.count, kBlockSize);
  EXPECT_EQ(stats.mean, 0.0);
  EXPECT_EQ(stats.stdDev, 0.0);
  EXPECT_EQ(stats.effRes, 0.0);

  // The 40th reading: 0.01 to 0.40 add up to 8.2, and 8.2 / 40 = 0.205.
  UpdateBlockStats(stats, 0.40);
  EXPECT_NEAR(stats.mean, 0.205, 1e-12);
  double published = stats.stdDev;

  // The next block starts afresh and leaves the published values alone.
  for (int k = 1; k < kBlockSize; ++k) UpdateBlockStats(stats, 3.0);
  EXPECT_NEAR(stats.mean, 0.205, 1e-12);
  EXPECT_EQ(stats.stdDev, published);
  // A sum carried over from the first block would give (8.2 + 120) / 40 = 3.205 here.
  UpdateBlockStats(stats, 3.0);
  EXPECT_NEAR(stats.mean, 3.0, 1e-12);
  EXPECT_NEAR(stats.stdDev, 0.0, 1e-12);
}

}  // namespace
