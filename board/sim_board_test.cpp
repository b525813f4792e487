// The simulated board through the board protocol and its own registers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>

#include "board/board.h"
#include "board/ports.h"
#include "board/sim_board.h"
#include "config/settings.h"
#include "posix/clock.h"

namespace {

constexpr uint16_t kBase = 600;

class SimBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&settings, 0, sizeof settings);
    settings.adc = kBase;
    settings.averaging = 1;
  }

  // Detects the board for `input` and takes one reading of it.
  double ReadingOf(uint8_t input, uint32_t averaging = 1) {
    settings.controlCode = input;
    settings.averaging = averaging;
    EXPECT_EQ(ADInit(kBase, input), 1);
    return GetConv();
  }
};

TEST_F(SimBoardTest, NeedsNoPortRight) {
  EXPECT_EQ(OpenBoardPorts(), nullptr);
}

TEST_F(SimBoardTest, AnswersAtBase600) {
  EXPECT_EQ(ADInit(kBase, 0x00), 1);
}

TEST_F(SimBoardTest, NothingAnswersAtTheOtherBases) {
  for (uint32_t base : {544u, 552u, 560u, 568u, 576u, 584u, 592u, 608u, 616u, 624u}) {
    EXPECT_EQ(ADInit(base, 0x00), 0) << base;
    EXPECT_EQ(PortInB(static_cast<uint16_t>(base)), 0) << base;
  }
}

TEST_F(SimBoardTest, NoBoardTimeOutLastsAtLeast512Accesses) {
  int64_t start = MonotonicNanoseconds();
  EXPECT_EQ(ADInit(608, 0x00), 0);
  EXPECT_GE(MonotonicNanoseconds() - start, 512 * 1000);  // 514 accesses of 1 us each
}

TEST_F(SimBoardTest, AReadingIsNearTheInputsLevel) {
  double first = ReadingOf(0x00);
  double second = GetConv();
  EXPECT_GT(first, -5.0);
  EXPECT_LT(first, 5.0);
  EXPECT_NEAR(first, -3.6, 0.002);
  EXPECT_NEAR(second, first, 0.002);
}

TEST_F(SimBoardTest, InputsReadDifferentLevels) {
  double channel0 = ReadingOf(0x00, 16);
  double channel1 = ReadingOf(0x10, 16);
  double channel3sub15 = ReadingOf(0x3F, 16);
  EXPECT_GT(channel1 - channel0, 1.0);
  EXPECT_NEAR(channel3sub15, 4.8, 0.002);
  EXPECT_GT(ReadingOf(0x01, 16) - channel0, 0.05);  // sub-channels differ too
}

TEST_F(SimBoardTest, NoiseIsAboutTwoCounts) {
  constexpr int kCount = 400;
  ReadingOf(0x21);
  double sum = 0, sumSquares = 0;
  for (int i = 0; i < kCount; ++i) {
    double counts = GetConv() * kCountsPerVolt;
    sum += counts;
    sumSquares += counts * counts;
  }
  double mean = sum / kCount;
  double deviation = std::sqrt((sumSquares - kCount * mean * mean) / (kCount - 1));
  EXPECT_GT(deviation, 1.7);
  EXPECT_LT(deviation, 2.7);
  EXPECT_NEAR(mean / kCountsPerVolt, 1.2 + 0.08, 0.001);
}

TEST_F(SimBoardTest, EachResultBelongsToTheCommandBeforeIt) {
  ASSERT_EQ(ADInit(kBase, 0x12), 1);
  uint32_t word = PortInD(kBase + 1);
  EXPECT_EQ((word >> 16) & 0xFF, 0x12u);
  PortOutB(kBase, 0x34);
  EXPECT_EQ((PortInD(kBase + 1) >> 16) & 0xFF, 0x12u);  // still converting
  while (!(PortInB(kBase) & 0x02)) {
  }
  EXPECT_EQ((PortInD(kBase + 1) >> 16) & 0xFF, 0x34u);
}

TEST_F(SimBoardTest, FirstReadingAfterAChannelChangeIsTheOldInput) {
  double channel0 = ReadingOf(0x00);
  settings.controlCode = 0x10;
  double carried = GetConv();
  double channel1 = GetConv();
  EXPECT_NEAR(carried, channel0, 0.002);
  EXPECT_NEAR(channel1, -1.2, 0.002);
}

TEST_F(SimBoardTest, ReadyShowsOnlyOnceTheConversionTimeHasPassed) {
  ASSERT_EQ(ADInit(kBase, 0x00), 1);
  for (int trial = 0; trial < 20; ++trial) {
    int64_t before = MonotonicNanoseconds();
    PortOutB(kBase, 0x00);
    bool readyAtOnce = PortInB(kBase) & 0x02;
    // Only a machine that stalled for 10 us between the two accesses may
    // see the bit at once.
    if (readyAtOnce) {
      EXPECT_GE(MonotonicNanoseconds() - before, 10000);
    }
    while (!(PortInB(kBase) & 0x02)) {
    }
    EXPECT_GE(MonotonicNanoseconds() - before, 10000);
  }
}

TEST_F(SimBoardTest, DigitalInputTogglesEveryThreeSecondsOfItsClock) {
  constexpr int64_t kPeriodNs = 3000000000;
  uint8_t first = PortInB(kBase) & 0x80;
  SimBoardSkip(kPeriodNs);
  EXPECT_NE(PortInB(kBase) & 0x80, first);
  SimBoardSkip(kPeriodNs);
  EXPECT_EQ(PortInB(kBase) & 0x80, first);
  // Over one period, in tenths, it changes exactly once.
  int changes = 0;
  uint8_t last = PortInB(kBase) & 0x80;
  for (int step = 0; step < 10; ++step) {
    SimBoardSkip(kPeriodNs / 10);
    uint8_t now = PortInB(kBase) & 0x80;
    changes += now != last;
    last = now;
  }
  EXPECT_EQ(changes, 1);
}

}  // namespace
