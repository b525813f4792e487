// The board protocol against the recording fake: every port access in
// order, with its width, direction and value.
#include "board/board.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "board/fake_ports.h"
#include "config/settings.h"

namespace {

constexpr uint16_t kBase = 600;
constexpr uint16_t kData = 601;
// The two status bits are written out again here because board.cpp keeps its own in an unnamed
// namespace, out of reach of the tests.
constexpr uint8_t kReady = 0x02;
constexpr uint8_t kDigitalOff = 0x80;

// These four helpers build the entries of an expected trace. Width and direction are part of the
// entry, so a 32-bit write of a code does not match an 8-bit write of the same code.
PortAccess Write32(uint16_t port, uint32_t value) {
  return PortAccess{port, 32, true, value};
}
PortAccess Write8(uint16_t port, uint32_t value) {
  return PortAccess{port, 8, true, value};
}
PortAccess Read32(uint16_t port, uint32_t value) {
  return PortAccess{port, 32, false, value};
}
PortAccess Read8(uint16_t port, uint32_t value) {
  return PortAccess{port, 8, false, value};
}

// Caps the copy at kMaxTrace, so that a count beyond the array's room does not read past its end.
std::vector<PortAccess> Trace() {
  int recorded = fakeTraceLength < kMaxTrace ? fakeTraceLength : kMaxTrace;
  return std::vector<PortAccess>(fakeTrace, fakeTrace + recorded);
}

// Appends `count` copies of `access` to `trace`.
void Repeat(std::vector<PortAccess>& trace, const PortAccess& access, int count) {
  trace.insert(trace.end(), count, access);
}

// Names a row of a table by its `name` field.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& row) {
  // GoogleTest makes this part of the test's name, so within a table the names must be unique and
  // hold only letters, digits and underscores.
  return row.param.name;
}

// The exact volts for one code average, written out as the formula does.
double Volts(uint32_t averageCode) {
  // The factor is repeated as a number instead of taken from kVoltsPerCode, so a change to that
  // constant makes the tests fail. The operations match GetConv's, which lets results be compared
  // with EXPECT_EQ: code 0x8101 is 257 steps, or 257 * 0.000152588 V.
  return (static_cast<double>(averageCode) - 32768.0) * 0.000152588;
}

// Puts the fake ports and the globals that GetConv reads or writes back to a known state before
// each test, as they outlive a single test. Tests then script the status and data ports, take
// readings and look at the volts, the trace or digitalInput.
class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakePortsReset();
    std::memset(&settings, 0, sizeof settings);
    settings.adc = kBase;
    settings.averaging = 1;
    digitalInput = 0;
    // A hook left over from a long-reading test would otherwise be called by the reading of 70000
    // conversions, which passes the first look at 65536.
    stopLongReading = nullptr;
  }

  // Conversions that are ready at the first status read, with these data
  // words, and the status read at the end of the reading giving `last`.
  void Readings(std::initializer_list<uint32_t> words, uint8_t last = kDigitalOff | kReady) {
    // Each conversion uses up one ready status and one data word. The final status shares the base
    // port's queue with the waits, so it has to be queued after all of them.
    for (uint32_t word : words) {
      FakePortQueue(kBase, {kReady});
      FakePortQueue(kData, {word});
    }
    FakePortQueue(kBase, {last});
  }
};

// --- Allowed addresses ------------------------------------------------------

struct AddressCase {
  const char* name;
  uint32_t adc;
  int16_t valid;
};

// GoogleTest finds this overload by the argument's type and prints the row's name in its messages
// instead of the struct's raw bytes.
void PrintTo(const AddressCase& row, std::ostream* os) {
  *os << row.name;
}

class IsValidAdcTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(IsValidAdcTest, AcceptsExactlyTheElevenBases) {
  // This suite does not derive from BoardTest, so it has to clear the trace itself before the
  // check that no port was touched.
  FakePortsReset();
  EXPECT_EQ(IsValidAdc(GetParam().adc), GetParam().valid);
  EXPECT_EQ(fakeTraceLength, 0);
}

// The rejected rows sit one step outside either end (536 and 632) and between two bases (548). 600
// + 65536 has 600 in its low 16 bits, so it is refused only if the full 32-bit value is compared.
INSTANTIATE_TEST_SUITE_P(Addresses, IsValidAdcTest,
                         ::testing::Values(AddressCase{"b544", 544, 1}, AddressCase{"b552", 552, 1},
                                           AddressCase{"b560", 560, 1}, AddressCase{"b568", 568, 1},
                                           AddressCase{"b576", 576, 1}, AddressCase{"b584", 584, 1},
                                           AddressCase{"b592", 592, 1}, AddressCase{"b600", 600, 1},
                                           AddressCase{"b608", 608, 1}, AddressCase{"b616", 616, 1},
                                           AddressCase{"b624", 624, 1},
                                           AddressCase{"below", 536, 0},
                                           AddressCase{"between", 548, 0},
                                           AddressCase{"above", 632, 0}, AddressCase{"zero", 0, 0},
                                           AddressCase{"wrapsTo600", 600 + 65536, 0},
                                           AddressCase{"largest", 0xFFFFFFFFu, 0}),
                         CaseName<AddressCase>);

// --- Detection --------------------------------------------------------------

TEST_F(BoardTest, DetectionAtAnAddressNotAllowedTouchesNoPort) {
  EXPECT_EQ(ADInit(548, 0x10), 0);
  // ADInit narrows the address to 16 bits after the check; done before it, this value would become
  // 600 and the ports would be accessed.
  EXPECT_EQ(ADInit(600 + 65536, 0x10), 0);
  EXPECT_EQ(fakeTraceLength, 0);
}

TEST_F(BoardTest, DetectionWithNoBoardGivesUpAfter512StatusReads) {
  // The status is 0xFD, with every bit set but the ready bit, so a wait that looked at any other
  // bit would end at once.
  FakePortStanding(kBase, 0xFF & ~kReady);
  EXPECT_EQ(ADInit(kBase, 0xA5), 0);
  // The control code goes out as one 32-bit write, and base + 2 is read once, before the first
  // status read.
  std::vector<PortAccess> expected = {Write32(kBase, 0xA5), Read8(kBase + 2, 0)};
  Repeat(expected, Read8(kBase, 0xFD), 512);
  EXPECT_EQ(Trace(), expected);
}

TEST_F(BoardTest, DetectionEndsAtTheFirstReadyStatus) {
  // Just one status is queued and one status read is expected, so the wait must return as soon as
  // it sees the ready bit.
  FakePortQueue(kBase, {kReady});
  EXPECT_EQ(ADInit(kBase, 0x3F), 1);
  std::vector<PortAccess> expected = {Write32(kBase, 0x3F), Read8(kBase + 2, 0),
                                      Read8(kBase, kReady)};
  EXPECT_EQ(Trace(), expected);
}

TEST_F(BoardTest, DetectionLeavesDigitalInputAndSettingsAlone) {
  digitalInput = 1;
  // ADInit gets its code as an argument; 0x10 differs from the controlCode of 0 that SetUp left,
  // so storing it in the settings would show up in the comparison.
  Settings before = settings;
  FakePortQueue(kBase, {kReady});
  ADInit(kBase, 0x10);
  EXPECT_EQ(digitalInput, 1);
  EXPECT_EQ(std::memcmp(&before, &settings, sizeof settings), 0);
}

// --- The full trace of detection and one reading ----------------------------

TEST_F(BoardTest, DetectionThenAReadingOfTwoConversions) {
  settings.controlCode = 16;
  settings.averaging = 2;
  FakePortQueue(kBase, {0x00, 0x00, kReady});  // detection: ready at the third read
  FakePortQueue(kBase, {0x00, kReady});        // first step
  // The upper half, 0xABCD, must be masked off. What remains, 0x0100, becomes code 0x8100 once the
  // sign bit is flipped.
  FakePortQueue(kData, {0xABCD0100});
  FakePortQueue(kBase, {0x80, 0x80, kReady});  // second step
  FakePortQueue(kData, {0x00000102});
  FakePortQueue(kBase, {0x00});  // digital input on

  ASSERT_EQ(ADInit(settings.adc, settings.controlCode), 1);
  double volts = GetConv();

  // The numbers at the line ends count the protocol's steps, with a whole wait for the ready bit
  // as one step. Step 9 writes a command even after the last conversion, which starts the one that
  // the next reading will fetch first.
  std::vector<PortAccess> expected = {Write32(600, 16),
                                      Read8(602, 0),  // 1, 2
                                      Read8(600, 0),
                                      Read8(600, 0),
                                      Read8(600, kReady),  // 3
                                      Read8(600, 0),
                                      Read8(600, kReady),       // 4
                                      Read32(601, 0xABCD0100),  // 5
                                      Write8(600, 16),          // 6
                                      Read8(600, 0x80),
                                      Read8(600, 0x80),
                                      Read8(600, kReady),  // 7
                                      Read32(601, 0x102),  // 8
                                      Write8(600, 16),     // 9
                                      Read8(600, 0)};      // 10
  EXPECT_EQ(Trace(), expected);
  // The codes 0x8100 and 0x8102 average to 0x8101, 257 steps above zero.
  EXPECT_EQ(volts, Volts((0x8100 + 0x8102) / 2));
  EXPECT_EQ(digitalInput, 1);
}

TEST_F(BoardTest, AReadingOfOneConversion) {
  settings.controlCode = 0x25;
  FakePortQueue(kBase, {0x00, 0x00, kReady});
  FakePortQueue(kData, {0x1234});
  // The ready bit is clear in this last status: the read that samples the digital input is a
  // single one and does not wait for the board.
  FakePortQueue(kBase, {kDigitalOff});
  GetConv();
  std::vector<PortAccess> expected = {Read8(600, 0),       Read8(600, 0),     Read8(600, kReady),
                                      Read32(601, 0x1234), Write8(600, 0x25), Read8(600, 0x80)};
  EXPECT_EQ(Trace(), expected);
}

TEST_F(BoardTest, AReadingOf256ConversionsWrites256Commands) {
  settings.averaging = 256;
  settings.controlCode = 0x31;
  // Standing values answer any number of reads, so the 256 steps need no queue of their own.
  FakePortStanding(kBase, kReady);
  FakePortStanding(kData, 0x0010);
  EXPECT_EQ(GetConv(), Volts(0x8010));
  EXPECT_EQ(FakeCount(kData, 32, false), 256);
  EXPECT_EQ(FakeCount(kBase, 8, true), 256);
  EXPECT_EQ(FakeCount(kBase, 8, false), 257);  // one wait per step, one final status
  // Three accesses for each conversion (status, data, command) and one closing status read make
  // 769.
  EXPECT_EQ(fakeTraceLength, 256 * 3 + 1);
  for (const PortAccess& a : Trace()) {
    if (a.write) {
      EXPECT_EQ(a, Write8(kBase, 0x31));
    }
  }
}

// --- Data words to volts ----------------------------------------------------

struct WordCase {
  const char* name;
  uint32_t word;  // the whole 32-bit read at base+1
  double volts;   // as written in the board's data sheet
};

void PrintTo(const WordCase& row, std::ostream* os) {
  *os << row.name;
}

// BoardTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class WordToVoltsTest : public BoardTest, public ::testing::WithParamInterface<WordCase> {};

TEST_P(WordToVoltsTest, ScalesTheTwosComplementWord) {
  Readings({GetParam().word});
  double volts = GetConv();
  // Checked twice: exactly against the formula, and to within 5e-10 V against the decimal value in
  // the table, which would expose a mistake shared by the formula and GetConv.
  EXPECT_EQ(volts, Volts((GetParam().word & 0xFFFF) ^ 0x8000));
  EXPECT_NEAR(volts, GetParam().volts, 5e-10);
}

INSTANTIATE_TEST_SUITE_P(
    Words, WordToVoltsTest,
    ::testing::Values(WordCase{"zero", 0x0000, 0.0}, WordCase{"plusOne", 0x0001, 0.000152588},
                      WordCase{"largest", 0x7FFF, 4.999850996},
                      WordCase{"smallest", 0x8000, -5.000003584},
                      WordCase{"minusOne", 0xFFFF, -0.000152588},
                      WordCase{"x1234", 0x1234, 0.71106008},
                      WordCase{"upperBitsIgnored", 0xFFFF1234, 0.71106008},
                      WordCase{"upperBitsOfNegative", 0x5A5A8000, -5.000003584}),
    CaseName<WordCase>);

TEST_F(BoardTest, ZeroWordIsExactlyZeroVolts) {
  Readings({0x0000});
  // Code 32768 minus 32768.0 is exactly 0, so no tolerance is needed.
  EXPECT_EQ(GetConv(), 0.0);
}

struct AverageCase {
  const char* name;
  uint32_t first, second;
  double volts;
};

void PrintTo(const AverageCase& row, std::ostream* os) {
  *os << row.name;
}

class AverageTest : public BoardTest, public ::testing::WithParamInterface<AverageCase> {};

// The average is an integer division of offset codes, which are never negative, so a half is
// dropped towards the lower voltage on both sides of zero. Words 0xFFFF and 0xFFFE become 32767
// and 32766; 65533 / 2 gives 32766, two steps below zero, where rounding towards zero volts would
// give one.
TEST_P(AverageTest, AverageDropsTheHalfCode) {
  settings.averaging = 2;
  Readings({GetParam().first, GetParam().second});
  EXPECT_NEAR(GetConv(), GetParam().volts, 5e-10);
}

INSTANTIATE_TEST_SUITE_P(Averages, AverageTest,
                         ::testing::Values(AverageCase{"minusOneMinusTwo", 0xFFFF, 0xFFFE,
                                                       -0.000305176},
                                           AverageCase{"oneTwo", 0x0001, 0x0002, 0.000152588},
                                           AverageCase{"acrossZero", 0xFFFF, 0x0000, -0.000152588}),
                         CaseName<AverageCase>);

// --- Digital input ----------------------------------------------------------

// Not a fixture test: the fixture sets the value this checks. Run in a fresh
// process of this binary (the thread-safe death-test style starts it anew),
// so digitalInput is as the program starts with it, and a detection whose
// status says "on" must leave it off.
TEST(DigitalInputAtStart, IsOffBeforeTheFirstReading) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child process reports through its exit status: 0 only when the board was found and
  // digitalInput was still 0.
  EXPECT_EXIT(
      {
        FakePortsReset();
        FakePortStanding(kBase, kReady);  // bit 7 clear: the input is on
        int found = ADInit(kBase, 0x00);
        std::exit(found == 1 && digitalInput == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(BoardTest, DigitalInputFollowsBit7OfTheLastStatusActiveLow) {
  Readings({0x0000}, kDigitalOff | kReady);
  GetConv();
  EXPECT_EQ(digitalInput, 0);
  Readings({0x0000}, 0x7F);  // every other bit set
  GetConv();
  EXPECT_EQ(digitalInput, 1);
  Readings({0x0000}, kDigitalOff);
  GetConv();
  EXPECT_EQ(digitalInput, 0);
}

// --- Time-out ---------------------------------------------------------------

TEST_F(BoardTest, TimeOutInTheThirdStepDropsTheReading) {
  settings.averaging = 4;
  settings.controlCode = 0x12;
  // The status that stands during the time-out says off, so this 1 survives only if GetConv
  // returns without touching digitalInput.
  digitalInput = 1;
  FakePortQueue(kBase, {kReady});
  FakePortQueue(kData, {0x7FFF});
  FakePortQueue(kBase, {kReady});
  FakePortQueue(kData, {0x7FFF});
  FakePortStanding(kBase, kDigitalOff);  // the ready bit never shows again

  // The two full-scale words already summed must not show in the result. The time-out value of -10
  // V lies outside the roughly -5 to +5 V that a reading can give.
  EXPECT_EQ(GetConv(), kTimeoutVolts);
  EXPECT_EQ(FakeCount(kBase, 8, true), 2);
  std::vector<PortAccess> trace = Trace();
  // Two complete conversions make six accesses; the third step adds 512 status reads and then
  // neither a data read nor a command.
  ASSERT_EQ(trace.size(), 6u + 512u);
  for (size_t i = 6; i < trace.size(); ++i) EXPECT_EQ(trace[i], Read8(kBase, kDigitalOff));
  EXPECT_EQ(trace[5], Write8(kBase, 0x12));
  EXPECT_EQ(digitalInput, 1);
}

TEST_F(BoardTest, ReadingsResumeAfterATimeOut) {
  // Exactly as many statuses as one wait reads, so none is left in the queue to delay the reading
  // that follows.
  FakePortRepeat(kBase, 0x00, 512);
  EXPECT_EQ(GetConv(), kTimeoutVolts);
  Readings({0x0001});
  EXPECT_EQ(GetConv(), Volts(0x8001));
}

// --- Averaging counts the file can hold -------------------------------------

TEST_F(BoardTest, AveragingZeroTakesOneConversion) {
  // GetConv must turn 0 into a count of 1 before its loop: steps start at 1 and would not meet a
  // count of 0, and the sum is divided by the count.
  settings.averaging = 0;
  Readings({0x0100});
  EXPECT_EQ(GetConv(), Volts(0x8100));
  EXPECT_EQ(FakeCount(kBase, 8, true), 1);
  EXPECT_EQ(FakeCount(kData, 32, false), 1);
}

TEST_F(BoardTest, HugeAveragingDoesNotOverflowTheSum) {
  settings.averaging = 70000;  // 70000 * 65535 is beyond 32 bits
  FakePortStanding(kBase, kReady);
  FakePortStanding(kData, 0x7FFF);
  // Word 0x7FFF is code 65535, and 70000 of them sum to 4587450000, above the 32-bit limit of
  // 4294967295. A wrapped sum would give a far lower average.
  EXPECT_EQ(GetConv(), Volts(0xFFFF));
  EXPECT_EQ(FakeCount(kBase, 8, true), 70000);
}

// --- Readings through a handle ----------------------------------------------

// The handle alone decides a reading: settings that say otherwise are not
// looked at, and the raw result keeps the exact sum beside the floored code.
TEST_F(BoardTest, AHandleReadingTakesEveryValueFromTheHandle) {
  settings.adc = 544;
  settings.controlCode = 0xFF;
  settings.averaging = 9;
  constexpr uint16_t kOther = 608;
  FakePortQueue(kOther, {kReady});
  FakePortQueue(kOther + 1, {0x0001});
  FakePortQueue(kOther, {kReady});
  FakePortQueue(kOther + 1, {0x0002});
  FakePortQueue(kOther, {kReady});  // digital input on
  BoardReading r = ReadBoard(BoardHandle{kOther, 0x3C, 2});
  std::vector<PortAccess> expected = {
      Read8(kOther, kReady), Read32(kOther + 1, 1), Write8(kOther, 0x3C), Read8(kOther, kReady),
      Read32(kOther + 1, 2), Write8(kOther, 0x3C),  Read8(kOther, kReady)};
  EXPECT_EQ(Trace(), expected);
  EXPECT_EQ(r.codeSum, 0x8001u + 0x8002u);
  EXPECT_EQ(r.conversions, 2u);
  EXPECT_EQ(FlooredCode(r), 0x8001u);  // 32769.5 rounds down, as the console shows
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.digitalInput, 1);
  EXPECT_EQ(ReadingVolts(r), Volts(0x8001));
  EXPECT_EQ(digitalInput, 0) << "a handle reading leaves the console's digital input alone";
}

TEST_F(BoardTest, AHandleReadingThatTimesOutSaysSo) {
  BoardReading r = ReadBoard(BoardHandle{kBase, 0x10, 4});
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(ReadingVolts(r), kTimeoutVolts);
  EXPECT_EQ(fakeTraceLength, 512);
}

// --- Long readings ----------------------------------------------------------

// The look a long reading takes: where in the trace each came, and the data
// word changed after each, so that the average shows which conversions it
// holds. Stops the reading at look `stopAt` (0: never).
struct Looks {
  int stopAt;
  int count;
  int traceAt[4];
};
// A global, because stopLongReading is a plain function pointer without arguments and has no other
// way to reach the test's data.
Looks looks;

bool LookAndChangeTheWord() {
  // Looks beyond the fourth are still counted but no longer stored, which keeps the write inside
  // traceAt.
  if (looks.count < 4) looks.traceAt[looks.count] = fakeTraceLength;
  ++looks.count;
  FakePortStanding(kData, 0x0100 * looks.count);
  // The count is at least 1 by now, so a stopAt of 0 never matches.
  return looks.count == looks.stopAt;
}

struct LongReadingCase {
  const char* name;
  uint32_t averaging;
  int stopAt;
  int looks;        // taken
  int conversions;  // made
  uint32_t averageCode;
};

void PrintTo(const LongReadingCase& row, std::ostream* os) {
  *os << row.name;
}

class LongReadingTest : public BoardTest, public ::testing::WithParamInterface<LongReadingCase> {};

// Runs one reading with LookAndChangeTheWord as the hook. The positions it stored show when it was
// asked, and the average shows which conversions were kept.
TEST_P(LongReadingTest, LooksAfterEveryBlockAndStopsWithTheAverageTaken) {
  const LongReadingCase& c = GetParam();
  settings.averaging = c.averaging;
  settings.controlCode = 0x21;
  looks = Looks{c.stopAt, 0, {}};
  stopLongReading = LookAndChangeTheWord;
  FakePortStanding(kBase, kReady);  // digital input on
  FakePortStanding(kData, 0x0000);

  EXPECT_EQ(GetConv(), Volts(c.averageCode));
  EXPECT_EQ(looks.count, c.looks);
  for (int i = 0; i < c.looks && i < 4; ++i)
    EXPECT_EQ(looks.traceAt[i], 3 * 65536 * (i + 1)) << "look " << i + 1;
  // Each conversion as ever (ready status, data word, command byte), then
  // the digital input once.
  EXPECT_EQ(fakeTraceLength, 3 * c.conversions + 1);
  EXPECT_EQ(FakeCount(kData, 32, false), c.conversions);
  EXPECT_EQ(FakeCount(kBase, 8, true), c.conversions);
  // The two checks below index the trace from its end, which is valid only if the whole reading
  // fitted into the array.
  ASSERT_LE(fakeTraceLength, kMaxTrace);
  // A reading that was cut short also ends with a command write and then the status read, so the
  // next one finds a conversion started as usual.
  EXPECT_EQ(fakeTrace[fakeTraceLength - 2], Write8(kBase, 0x21));
  EXPECT_EQ(fakeTrace[fakeTraceLength - 1], Read8(kBase, kReady));
  EXPECT_EQ(digitalInput, 1);
}

// With a count of exactly 65536 the loop ends before it reaches the look, so stopAt 1 has no
// effect. With 65537 the single code 0x8100 adds 256 / 65537 of a step, which the division drops.
// Stopped at the second look, equal blocks of 0x8000 and 0x8100 average to 0x8080.
INSTANTIATE_TEST_SUITE_P(
    Counts, LongReadingTest,
    ::testing::Values(LongReadingCase{"OneBlockIsNeverCut", 65536, 1, 0, 65536, 0x8000},
                      LongReadingCase{"OneMoreLooksOnceAndGoesOn", 65537, 0, 1, 65537, 0x8000},
                      // 65536 codes 0x8000 and 65536 codes 0x8100.
                      LongReadingCase{"StoppedAtTheSecondLook", 0xFFFFFFFFu, 2, 2, 131072, 0x8080},
                      LongReadingCase{"StoppedAtTheFirstLook", 0xFFFFFFFFu, 1, 1, 65536, 0x8000}),
    CaseName<LongReadingCase>);

// --- Pipelining -------------------------------------------------------------

// For each data read, the command byte of the last write at base before it:
// the input whose conversion that word is the result of.
std::vector<uint32_t> InputOfEachDataWord() {
  std::vector<uint32_t> inputs;
  // No command byte can have this value, so it marks a data word read before any write at the
  // base.
  uint32_t lastCommand = 0xFFFFFFFF;
  for (const PortAccess& a : Trace()) {
    // Detection's 32-bit write counts as well, since it also starts a conversion; the mask keeps
    // its low byte, the control code.
    if (a.write && a.port == kBase) lastCommand = a.value & 0xFF;
    if (!a.write && a.port == kData) inputs.push_back(lastCommand);
  }
  return inputs;
}

TEST_F(BoardTest, FirstReadingAfterAChannelChangeCarriesTheOldInput) {
  FakePortStanding(kBase, kReady);
  settings.controlCode = 0x00;
  ASSERT_EQ(ADInit(settings.adc, settings.controlCode), 1);
  GetConv();
  settings.controlCode = 0x10;  // channel 0 to channel 1
  GetConv();
  GetConv();
  // The first word comes from detection's write and the second from the first reading's command,
  // both for 0x00. The second reading writes 0x10, but only the third fetches its result.
  EXPECT_EQ(InputOfEachDataWord(), (std::vector<uint32_t>{0x00, 0x00, 0x10}));
}

TEST_F(BoardTest, WithAveragingOnlyTheFirstConversionCarriesTheOldInput) {
  FakePortStanding(kBase, kReady);
  settings.averaging = 3;
  settings.controlCode = 0x05;
  ASSERT_EQ(ADInit(settings.adc, settings.controlCode), 1);
  GetConv();
  settings.controlCode = 0x06;
  GetConv();
  // Detection and the first reading's three commands account for four words of input 5. The last
  // of them is fetched by the second reading, so one of its three averaged conversions still
  // belongs to the old input.
  EXPECT_EQ(InputOfEachDataWord(), (std::vector<uint32_t>{5, 5, 5, 5, 6, 6}));
}

TEST_F(BoardTest, DetectionStartsAConversionOfTheCurrentInput) {
  FakePortStanding(kBase, kReady);
  settings.controlCode = 0x20;
  ADInit(settings.adc, settings.controlCode);
  GetConv();
  settings.controlCode = 0x30;
  // Detecting again after the change puts a conversion of 0x30 in place of the pending one, so the
  // next reading has no word from 0x20; compare the two tests above, which go on without it.
  ADInit(settings.adc, settings.controlCode);
  GetConv();
  EXPECT_EQ(InputOfEachDataWord(), (std::vector<uint32_t>{0x20, 0x30}));
}

}  // namespace
