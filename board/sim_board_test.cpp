// The simulated board through the board protocol and its own registers:
// on the monotonic clock as the programs run it, and on the stepped clock,
// where every time and so every outcome is fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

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
    SimBoardReset(false);
    SetFloatingBus(false);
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

// The board's clock is the monotonic one; a sleep far ahead comes back to
// its caller after a slice, one near ahead once its time has come.
TEST_F(SimBoardTest, TheBoardClockFollowsTheMonotonicClockAndSleepsInSlices) {
  int64_t far = BoardClockNs() + 100 * kBoardSleepSliceNs;
  BoardSleepUntil(far);
  EXPECT_LT(BoardClockNs(), far);
  int64_t near = BoardClockNs() + 2'000'000;
  while (BoardClockNs() < near) BoardSleepUntil(near);
  int64_t board = BoardClockNs();
  EXPECT_GE(MonotonicNanoseconds(), board);
  EXPECT_GE(board, near);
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
  // The second reading of each: the first after detection holds a part of
  // the step from the input before.
  ReadingOf(0x00, 16);
  double channel0 = GetConv();
  ReadingOf(0x10, 16);
  double channel1 = GetConv();
  ReadingOf(0x3B, 16);
  double channel3sub11 = GetConv();
  EXPECT_GT(channel1 - channel0, 1.0);
  EXPECT_NEAR(channel3sub11, 4.48, 0.002);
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

TEST_F(SimBoardTest, ReadingsAfterAChannelChangeSettle) {
  double channel0 = ReadingOf(0x00);
  settings.controlCode = 0x10;
  double carried = GetConv();
  double first = GetConv();
  double settled = GetConv();
  EXPECT_NEAR(carried, channel0, 0.002);
  double left = std::exp(-static_cast<double>(kSimSampleDelayNs) / kSimSettlingNs);
  EXPECT_NEAR(first, -1.2 + left * (channel0 + 1.2), 0.002);
  EXPECT_GT(-1.2 - first, 0.1) << "the step does not show";
  EXPECT_NEAR(settled, -1.2, 0.002);
}

// On the stepped clock ready shows at the access that comes exactly the
// conversion time after the command, and at none before it.
TEST_F(SimBoardTest, ReadyShowsAtTheConversionTimeExactly) {
  SimBoardReset(true);
  ASSERT_EQ(ADInit(kBase, 0x00), 1);
  for (int64_t idle : {int64_t{0}, int64_t{3500}}) {
    SCOPED_TRACE(idle);
    SimBoardSkip(idle);
    PortOutB(kBase, 0x00);
    int64_t wrote = SimBoardNs();
    while (!(PortInB(kBase) & 0x02)) ASSERT_LT(SimBoardNs() - wrote, kSimConversionNs);
    EXPECT_EQ(SimBoardNs() - wrote, kSimConversionNs);
  }
}

// On the monotonic clock the same holds on the board's own access times,
// and the wall has passed the conversion time too, but for the one bus
// cycle by which an access that comes on time is placed on the 1 us grid
// before the call that made it.
TEST_F(SimBoardTest, ReadyShowsOnlyOnceTheConversionTimeHasPassed) {
  ASSERT_EQ(ADInit(kBase, 0x00), 1);
  for (int trial = 0; trial < 20; ++trial) {
    int64_t before = MonotonicNanoseconds();
    PortOutB(kBase, 0x00);
    int64_t wrote = SimBoardNs();
    while (!(PortInB(kBase) & 0x02)) {
    }
    EXPECT_GE(SimBoardNs() - wrote, kSimConversionNs);
    EXPECT_GE(MonotonicNanoseconds() - before, kSimConversionNs - kSimAccessNs);
  }
}

// The floating bus: every empty base answers the probe, and reads all ones.

TEST_F(SimBoardTest, FloatingBusAnswersTheProbeAtEveryBase) {
  SetFloatingBus(true);
  for (uint32_t base : {544u, 552u, 560u, 568u, 576u, 584u, 592u, 600u, 608u, 616u, 624u}) {
    SCOPED_TRACE(base);
    settings.adc = base;
    double reading = ReadingOf(0x00);
    if (base == kBase) {
      EXPECT_NEAR(reading, -3.6, 0.002);
      continue;
    }
    EXPECT_EQ(reading, -kVoltsPerCode);  // word 0xFFFF, code 32767
    EXPECT_EQ(digitalInput, 0) << "all ones reads as the digital input off";
    EXPECT_EQ(GetConv(), -kVoltsPerCode) << "with no noise at all";
  }
}

TEST_F(SimBoardTest, FloatingBusLeavesTheBoardsOwnPorts) {
  SetFloatingBus(true);
  EXPECT_EQ(PortInB(0x80), 0xFF);
  EXPECT_EQ(PortInB(kBase - 1), 0xFF);
  for (uint16_t port = kBase + 4; port < kBase + 8; ++port) EXPECT_EQ(PortInB(port), 0) << port;
  EXPECT_EQ(PortInB(kBase + 8), 0xFF);
  SetFloatingBus(false);
  EXPECT_EQ(PortInB(kBase + 8), 0);
}

// On the stepped clock: conversions 12 us apart, as GetConv makes them at
// best, each read straight from the registers.
class SteppedBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SimBoardReset(true);
    SetFloatingBus(false);
  }

  // One conversion of `input`: its command write, the conversion time, the
  // 32-bit read of its result; the code as GetConv would see it.
  static int Convert(uint8_t input) {
    PortOutB(kBase, input);
    SimBoardSkip(kSimConversionNs);
    return static_cast<int>((PortInD(kBase + 1) & 0xFFFF) ^ 0x8000);
  }

  // `count` conversions of `input` after one that is thrown away.
  static std::vector<double> Codes(uint8_t input, int count) {
    Convert(input);
    std::vector<double> codes(count);
    for (double& code : codes) code = Convert(input);
    return codes;
  }
};

double Mean(const std::vector<double>& values) {
  double sum = 0;
  for (double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

double Deviation(const std::vector<double>& values) {
  double mean = Mean(values), sum = 0;
  for (double v : values) sum += (v - mean) * (v - mean);
  return std::sqrt(sum / static_cast<double>(values.size() - 1));
}

// The overlapping-free Allan deviation of `values` in clusters of `m`.
double AllanDeviation(const std::vector<double>& values, size_t m) {
  size_t clusters = values.size() / m;
  double previous = 0, sum = 0;
  for (size_t c = 0; c < clusters; ++c) {
    double mean = 0;
    for (size_t i = 0; i < m; ++i) mean += values[c * m + i];
    mean /= static_cast<double>(m);
    if (c > 0) sum += (mean - previous) * (mean - previous);
    previous = mean;
  }
  return std::sqrt(sum / (2.0 * static_cast<double>(clusters - 1)));
}

double CodesOfVolts(double volts) {
  return volts / kVoltsPerCode + 32768.0;
}

TEST_F(SteppedBoardTest, EachAccessIsOneBusCycleAndASkipAddsToIt) {
  PortInB(kBase);
  EXPECT_EQ(SimBoardNs(), 0);
  for (int i = 0; i < 9; ++i) PortInB(kBase);
  EXPECT_EQ(SimBoardNs(), 9 * kSimAccessNs);
  SimBoardSkip(5000);
  PortInB(kBase);
  EXPECT_EQ(SimBoardNs(), 15 * kSimAccessNs);
}

TEST_F(SteppedBoardTest, DigitalInputTogglesEveryThreeSecondsOfItsClock) {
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

// On the stepped clock, so that no stall of the machine ends the
// conversion between the command and the read that expects it unfinished.
TEST_F(SteppedBoardTest, EachResultBelongsToTheCommandBeforeIt) {
  ASSERT_EQ(ADInit(kBase, 0x12), 1);
  uint32_t word = PortInD(kBase + 1);
  EXPECT_EQ((word >> 16) & 0xFF, 0x12u);
  PortOutB(kBase, 0x34);
  EXPECT_EQ((PortInD(kBase + 1) >> 16) & 0xFF, 0x12u);  // still converting
  while (!(PortInB(kBase) & 0x02)) {
  }
  EXPECT_EQ((PortInD(kBase + 1) >> 16) & 0xFF, 0x34u);
}

// The first reading after the change is the old input's conversion; the
// next one was sampled soon after the multiplexer switched and keeps a part
// of the step; the one after it has settled.
// Stepped, the board's clock moves with the accesses and a sleep moves it
// to its time at once, the bus idle meanwhile; a time already past is
// left alone.
TEST_F(SteppedBoardTest, TheBoardClockMovesWithAccessesAndSleeps) {
  PortInB(kBase);
  int64_t first = BoardClockNs();
  for (int i = 0; i < 4; ++i) PortInB(kBase);
  EXPECT_EQ(BoardClockNs() - first, 4 * kSimAccessNs);
  BoardSleepUntil(first + 1'000'000);
  EXPECT_EQ(BoardClockNs(), first + 1'000'000);
  BoardSleepUntil(first);
  EXPECT_EQ(BoardClockNs(), first + 1'000'000);
  PortInB(kBase);
  EXPECT_EQ(SimBoardNs(), 1'000'000 + kSimAccessNs);
}

// A whole q47-sim runs stepped when its environment says so.
TEST_F(SteppedBoardTest, TheEnvironmentChoosesTheClockAtStartUp) {
  for (bool stepped : {true, false}) {
    if (stepped)
      setenv(kSimClockVariable, kSimClockStepped, 1);
    else
      unsetenv(kSimClockVariable);
    SimBoardReset(false);
    OpenBoardPorts();
    int64_t before = MonotonicNanoseconds();
    for (int i = 0; i < 3; ++i) PortInB(kBase);
    bool onTheMonotonicClock = BoardClockNs() >= before;
    EXPECT_EQ(onTheMonotonicClock, !stepped);
  }
}

TEST_F(SteppedBoardTest, TheSameAccessesGiveTheSameCodesAfterAReset) {
  std::vector<double> first = Codes(kSimReferenceInput, 2000);
  for (double& code : Codes(kSimSineInput, 2000)) first.push_back(code);
  SimBoardReset(true);
  std::vector<double> again = Codes(kSimReferenceInput, 2000);
  for (double& code : Codes(kSimSineInput, 2000)) again.push_back(code);
  EXPECT_EQ(first, again);
}

// Every input without a test signal keeps its level, moved at most by the
// converter's bow, and its white noise: a row per channel, and two named
// only by a file (high nibble above 3).
struct SteadyCase {
  uint8_t input;
  double volts;
};

class SteadyInputs : public SteppedBoardTest, public ::testing::WithParamInterface<SteadyCase> {};

TEST_P(SteadyInputs, KeepTheirLevelAndNoise) {
  std::vector<double> codes = Codes(GetParam().input, 20000);
  EXPECT_NEAR(Mean(codes), CodesOfVolts(GetParam().volts), kSimBowCodes + 0.2);
  EXPECT_NEAR(Deviation(codes), kSimNoiseCodes, 0.15);
}

INSTANTIATE_TEST_SUITE_P(SimBoard, SteadyInputs,
                         ::testing::Values(SteadyCase{0x00, -3.6}, SteadyCase{0x15, -0.8},
                                           SteadyCase{0x2A, 2.0}, SteadyCase{0x3B, 4.48},
                                           SteadyCase{0x47, -3.02}, SteadyCase{0xFC, 4.62}),
                         [](const auto& row) { return "Input" + std::to_string(row.param.input); });

// The grounded input has the converter's noise only; the reference's
// flicker noise stops the gain of averaging, the white noise does not.
TEST_F(SteppedBoardTest, GroundIsWhiteAndTheReferenceHasAFlickerFloor) {
  constexpr int kCount = 1 << 18;
  std::vector<double> ground = Codes(kSimGroundInput, kCount);
  EXPECT_NEAR(Mean(ground), 32768.0, 0.05);
  EXPECT_NEAR(Deviation(ground), kSimNoiseCodes, 0.05);
  std::vector<double> reference = Codes(kSimReferenceInput, kCount);
  EXPECT_NEAR(Mean(reference), CodesOfVolts(kSimReferenceVolts), 4.0);

  struct Row {
    size_t m;
    double groundLow, groundHigh, referenceLow, referenceHigh;
  };
  const Row rows[] = {
      {1, 2.1, 2.3, 2.1, 2.35},      // white noise alike
      {16, 0.5, 0.6, 0.55, 0.75},    // the flicker begins to show
      {256, 0.12, 0.16, 0.32, 0.5},  // about the floor
      {4096, 0.025, 0.045, 0.32, 0.5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.m);
    double g = AllanDeviation(ground, row.m), r = AllanDeviation(reference, row.m);
    EXPECT_GT(g, row.groundLow);
    EXPECT_LT(g, row.groundHigh);
    EXPECT_GT(r, row.referenceLow);
    EXPECT_LT(r, row.referenceHigh);
  }
  EXPECT_NEAR(AllanDeviation(reference, 4096), kSimFlickerFloorCodes, 0.1);
}

// The reference drifts 60 uV a minute for an hour, then back; the grounded
// input stays. Each row: a second of conversions that many minutes on.
TEST_F(SteppedBoardTest, ReferenceDriftsAndTurnsEveryHour) {
  struct Row {
    double minutes, driftVolts;
  };
  const Row rows[] = {{0, 0}, {30, 1.8e-3}, {60, 3.6e-3}, {90, 1.8e-3}, {120, 0}, {150, 1.8e-3}};
  double start = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.minutes);
    SimBoardSkip(static_cast<int64_t>(row.minutes * 60e9) - SimBoardNs());
    double reference = Mean(Codes(kSimReferenceInput, 80000));
    if (row.minutes == 0) start = reference;
    EXPECT_NEAR((reference - start) * kVoltsPerCode, row.driftVolts, 0.4e-3);
    EXPECT_NEAR(Mean(Codes(kSimGroundInput, 20000)), 32768.0, 0.1);
  }
}

struct Crossings {
  std::vector<double> upSeconds;  // where the signal rises through 0 V
  int clippedLow = 0, clippedHigh = 0, samples = 0;
};

// Samples `input` every `stepNs` for `seconds` of the board's clock.
Crossings Sampled(uint8_t input, int64_t stepNs, double seconds) {
  Crossings c;
  double lastCode = 0, lastSeconds = 0;
  while (SimBoardNs() < seconds * 1e9) {
    PortOutB(kBase, input);
    double at = static_cast<double>(SimBoardNs() + kSimSampleDelayNs) * 1e-9;
    SimBoardSkip(kSimConversionNs);
    double code = static_cast<double>((PortInD(kBase + 1) & 0xFFFF) ^ 0x8000);
    c.clippedLow += code == 0;
    c.clippedHigh += code == 65535;
    if (c.samples++ > 0 && lastCode < 32768 && code >= 32768)
      c.upSeconds.push_back(lastSeconds +
                            (at - lastSeconds) * (32768 - lastCode) / (code - lastCode));
    lastCode = code;
    lastSeconds = at;
    SimBoardSkip(stepNs);
  }
  return c;
}

// The frequency from the first and last rising crossings.
double Hertz(const Crossings& c) {
  return static_cast<double>(c.upSeconds.size() - 1) / (c.upSeconds.back() - c.upSeconds.front());
}

TEST_F(SteppedBoardTest, SineHasItsFrequencyAndClipsAtBothEnds) {
  Crossings c = Sampled(kSimSineInput, 100000, 3.0);
  EXPECT_NEAR(Hertz(c), kSimSineHertz, 0.001);
  // 5.1 V clips past 5.0 V: 1 - (2 / pi) asin(5.0 / 5.1) of the time.
  double clipped = 1.0 - 2.0 / M_PI * std::asin(5.0 / kSimSineVolts);
  EXPECT_NEAR(static_cast<double>(c.clippedLow + c.clippedHigh) / c.samples, clipped, 0.01);
  EXPECT_NEAR(c.clippedLow, c.clippedHigh, 0.1 * c.clippedHigh);
  double cycles = c.upSeconds.front() * kSimSineHertz;
  EXPECT_NEAR(cycles, std::round(cycles), 1e-3) << "it starts at 0 V rising";
}

// A generator's sine of 4.5 V on an input: its frequency, its phase from
// the board's clock, no clipping, and the converter's noise and bow on it
// as on every input: about +1.9 codes between 2.4 V and 3.4 V, as much
// below 0 V.
TEST_F(SteppedBoardTest, AGeneratorsSineGoesThroughTheConverterLikeEveryInput) {
  SignalGenerators list;
  const char* problem = "";
  ASSERT_TRUE(AddGenerator("3/11=sine:4.5V:13Hz", list, problem));
  ASSERT_TRUE(SetGenerators(list));
  const SignalGenerator& sine = list.list[0];
  Crossings c = Sampled(sine.input, 50000, 1.0);
  EXPECT_NEAR(Hertz(c), 13.0, 1e-4);
  EXPECT_NEAR(c.upSeconds.front() * 13.0, std::round(c.upSeconds.front() * 13.0), 1e-3);
  EXPECT_EQ(c.clippedLow + c.clippedHigh, 0);
  double high = 0, low = 0, deviation = 0;
  int highs = 0, lows = 0, all = 0, highest = 0;
  for (int i = 0; i < 20000; ++i) {
    PortOutB(kBase, sine.input);
    int64_t sampled = SimBoardNs() + kSimSampleDelayNs;
    SimBoardSkip(kSimConversionNs);
    int code = static_cast<int>((PortInD(kBase + 1) & 0xFFFF) ^ 0x8000);
    double volts = GeneratorVolts(sine, sampled);
    double off = code - CodesOfVolts(volts);
    if (volts > 2.4 && volts < 3.4) high += off, ++highs;
    if (volts < -2.4 && volts > -3.4) low += off, ++lows;
    if (std::fabs(volts) < 0.2) deviation += off * off, ++all;
    highest = std::max(highest, code);
  }
  EXPECT_NEAR(high / highs, 1.9, 0.4);
  EXPECT_NEAR(low / lows, -1.9, 0.4);
  EXPECT_NEAR(std::sqrt(deviation / all), kSimNoiseCodes, 0.4) << "the noise near 0 V";
  EXPECT_NEAR(highest, CodesOfVolts(4.5), 12);
  EXPECT_TRUE(SetGenerators(SignalGenerators{}));
  EXPECT_EQ(SimInputVolts(sine.input, 0), SimSteadyVolts(sine.input)) << "taken off";
}

// A generator on a test signal's input takes its place; the others keep theirs.
TEST_F(SteppedBoardTest, AGeneratorTakesTheInputsOwnSignalsPlace) {
  SignalGenerators list;
  const char* problem = "";
  ASSERT_TRUE(AddGenerator("3/14=dc:1.5V", list, problem));
  ASSERT_TRUE(SetGenerators(list));
  EXPECT_EQ(SimInputVolts(kSimSineInput, 123456789), 1.5);
  EXPECT_EQ(SimInputVolts(kSimGroundInput, 123456789), 0.0);
  EXPECT_NE(SimInputVolts(kSimTriangleInput, 123456789), 0.0);
  EXPECT_NEAR(Mean(Codes(kSimSineInput, 2000)), SimCodeOf(1.5), 0.7);  // the bow on it
  SimBoardReset(true);
  EXPECT_NE(SimInputVolts(kSimSineInput, 123456789), 1.5) << "a reset takes it off";
}

TEST_F(SteppedBoardTest, TriangleHasItsFrequencySlopeAndClips) {
  constexpr int64_t kStepNs = 10000000;
  Crossings c = Sampled(kSimTriangleInput, kStepNs, 7.0);
  EXPECT_NEAR(Hertz(c), kSimTriangleHertz, 0.0005);
  double clipped = 1.0 - 5.0 / kSimTriangleVolts;  // the share of time beyond 5.0 V
  EXPECT_NEAR(static_cast<double>(c.clippedLow + c.clippedHigh) / c.samples, clipped, 0.01);
  // Between the ends it moves 4 A f a second (each point the mean of 16
  // conversions, which leaves out most of the noise).
  SimBoardReset(true);
  double codesPerNs = 4 * kSimTriangleVolts * kSimTriangleHertz * 1e-9 / kVoltsPerCode;
  double last = Mean(Codes(kSimTriangleInput, 16));
  int64_t lastNs = SimBoardNs();
  for (int step = 0; step < 300; ++step) {
    SimBoardSkip(kStepNs);
    double code = Mean(Codes(kSimTriangleInput, 16));
    int64_t ns = SimBoardNs();
    if (std::fabs(code - 32768) < 28000 && std::fabs(last - 32768) < 28000) {
      double expected = codesPerNs * static_cast<double>(ns - lastNs);
      EXPECT_NEAR(std::fabs(code - last), expected, 0.01 * expected) << step;
    }
    last = code;
    lastNs = ns;
  }
}

// A ramp through the converter's transfer function, 16 steps a code: each
// code's share of the steps is its width.
TEST(SimConverter, RampHistogramShowsTheMissingAndWideCodes) {
  constexpr int kSteps = 16;
  std::vector<int> histogram(65536);
  for (int64_t step = -8 * kSteps; step < 65536 * kSteps + 8 * kSteps; ++step)
    ++histogram[SimCodeOf((static_cast<double>(step) / kSteps - 32768) * kVoltsPerCode)];
  for (uint16_t code : kSimMissingCodes) {
    EXPECT_EQ(histogram[code], 0) << code;
    EXPECT_NEAR(histogram[code - 1], 1.5 * kSteps, 1) << code;
    EXPECT_NEAR(histogram[code + 1], 1.5 * kSteps, 1) << code;
  }
  for (uint16_t code : kSimWideCodes) {
    EXPECT_NEAR(histogram[code], 2 * kSteps, 1) << code;
    EXPECT_NEAR(histogram[code - 1], 0.5 * kSteps, 1) << code;
    EXPECT_NEAR(histogram[code + 1], 0.5 * kSteps, 1) << code;
  }
  // Every other code: within the scatter of the ideal width.
  int odd = 0, widest = 0, narrowest = 99;
  for (int code = 1; code < 65535; ++code) {
    bool nearOdd = false;
    for (int c : kSimMissingCodes) nearOdd |= std::abs(code - c) <= 1;
    for (int c : kSimWideCodes) nearOdd |= std::abs(code - c) <= 1;
    if (nearOdd) {
      ++odd;
      continue;
    }
    widest = std::max(widest, histogram[code]);
    narrowest = std::min(narrowest, histogram[code]);
  }
  EXPECT_EQ(odd, 12);
  EXPECT_LE(widest, (1 + 2 * kSimTransitionScatterCodes) * kSteps + 1);
  EXPECT_GE(narrowest, (1 - 2 * kSimTransitionScatterCodes) * kSteps - 1);
  EXPECT_GT(widest, 1.4 * kSteps) << "the scatter is there";
}

// The integral non-linearity: the bow, zero at the ends and at 0 V, at its
// largest a third of the way from 0 V to either end (1 / sqrt 3 of 5 V).
TEST(SimConverter, BowMovesSteadyLevelsByAtMostTwoCodes) {
  struct Row {
    double volts, inlCodes;
  };
  const Row rows[] = {{-5.0 / std::sqrt(3.0), -kSimBowCodes},
                      {0.0, 0.0},
                      {5.0 / std::sqrt(3.0), kSimBowCodes},
                      {-4.99, 0.0},
                      {4.99, 0.0}};
  for (const Row& row : rows) {
    // Around the level, averaged over a few codes to leave the scatter out.
    double sum = 0;
    constexpr int kCount = 4000;
    for (int i = 0; i < kCount; ++i) {
      double volts = row.volts + (i - kCount / 2) * 0.002 * kVoltsPerCode;
      sum += SimCodeOf(volts) - (volts / kVoltsPerCode + 32768.0);
    }
    EXPECT_NEAR(sum / kCount, row.inlCodes, 0.3) << row.volts;
  }
}

// The same in a capture of the triangle: four periods, eight passes over
// every code, with the converter's noise on them.
TEST_F(SteppedBoardTest, TriangleCodeDensityShowsTheMissingAndWideCodes) {
  std::vector<int> histogram(65536);
  Convert(kSimTriangleInput);
  while (SimBoardNs() < 4e9 / kSimTriangleHertz) ++histogram[Convert(kSimTriangleInput)];
  auto around = [&](int code) {
    double sum = 0;
    for (int d = 4; d <= 40; ++d) sum += histogram[code - d] + histogram[code + d];
    return sum / 74;
  };
  for (uint16_t code : kSimMissingCodes) EXPECT_EQ(histogram[code], 0) << code;
  for (uint16_t code : kSimWideCodes) {
    EXPECT_GT(histogram[code], 1.5 * around(code)) << code;
    EXPECT_LT(histogram[code], 2.6 * around(code)) << code;
  }
  EXPECT_GT(histogram[0], 100 * around(32768)) << "clipped at 0x8000";
  EXPECT_GT(histogram[65535], 100 * around(32768)) << "clipped at 0x7FFF";
}

// Settling against the time from the switch to the sample: a conversion
// started `delay` after the command byte that switched from channel 0 to 1.
TEST_F(SteppedBoardTest, StepDecaysWithTheTimeSinceTheSwitch) {
  double oldCode = Mean(Codes(0x00, 400));
  double newCode = Mean(Codes(0x10, 400));
  for (int64_t delayNs :
       {int64_t{0}, int64_t{1000}, int64_t{2000}, int64_t{4000}, int64_t{8000}, int64_t{20000}}) {
    SCOPED_TRACE(delayNs);
    constexpr int kTrials = 64;
    double sum = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
      Convert(0x00);
      SimBoardSkip(100000);  // settled on channel 0
      Convert(0x00);
      PortOutB(kBase, 0x10);  // the switch
      if (delayNs > 0) {
        SimBoardSkip(delayNs - kSimAccessNs);
        PortOutB(kBase, 0x10);  // the conversion measured
      }
      SimBoardSkip(kSimConversionNs);
      sum += (PortInD(kBase + 1) & 0xFFFF) ^ 0x8000;
    }
    double left = (sum / kTrials - newCode) / (oldCode - newCode);
    double expected = std::exp(-static_cast<double>(delayNs + kSimSampleDelayNs) / kSimSettlingNs);
    EXPECT_NEAR(left, expected, 0.02 * expected + 5e-5);
  }
}

TEST_F(SteppedBoardTest, TheSameInputAgainAndTheFirstInputSettleAtOnce) {
  // The first command after power-up: no step from an earlier input.
  EXPECT_NEAR(Convert(0x30), CodesOfVolts(3.6), 10);
  for (int i = 0; i < 20; ++i) EXPECT_NEAR(Convert(0x30), CodesOfVolts(3.6), 10);
}

}  // namespace
