/*
 * Drives the three commands with scripted keys and checks the resulting setting, the text left on
 * row 24 and that the script was used up. The keys must be queued before the command is called,
 * because the command runs to its end within that one call. Tables cover the values, and separate
 * prompt tests cover what the screen shows while a command waits. Row 24 starts out full of "#",
 * so a column that still shows one was never written. One test goes through PolledMode to see the
 * selector return to the readings.
 */
#include "polled/commands.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/fake_ports.h"
#include "config/settings.h"
#include "console/console.h"
#include "console/fake_console.h"
#include "polled/polled.h"

namespace {

constexpr int kShot = -2;  // in a key list: take a shot of the screen here

// Queues keys and screen shots in list order, so a shot shows the screen after the keys before it
// were taken and before the next one is.
void Script(const std::vector<int>& keys) {
  for (int key : keys) {
    if (key == kShot) {
      FakeShot();
    } else {
      FakeKey(key);
    }
  }
}

// The cast keeps bytes above 127 positive, so no character can equal kShot. A code 0 would end the
// text, so lists with special keys are written as numbers instead.
std::vector<int> Keys(const char* text) {
  std::vector<int> keys;
  for (; *text; ++text) keys.push_back(static_cast<unsigned char>(*text));
  return keys;
}

// Row 24 filled with "#", so a test sees what each prompt writes and clears.
void FillPromptRow() {
  MoveTo(1, 24);
  Print("%s", std::string(kScreenColumns, '#').c_str());
}

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeConsoleReset();
    FakePortsReset();
    settings = Settings{};
    settings.adc = 600;
    settings.averaging = 1;
    // Comes after the console reset so that the "#" row is what each command finds.
    FillPromptRow();
  }
};

// The averaging selector.
struct AveragingCase {
  // `start` goes to SelectAveraging directly, so rows can begin outside 1 to 256; `keys` must end
  // with Enter or Escape, or the selector would go on asking.
  const char* name;
  uint32_t start;
  std::vector<int> keys;
  uint32_t result;
};

void PrintTo(const AveragingCase& c, std::ostream* out) {
  *out << c.name;
}

class AveragingTable : public CommandTest, public ::testing::WithParamInterface<AveragingCase> {};

TEST_P(AveragingTable, ReturnsTheValueReached) {
  const AveragingCase& c = GetParam();
  Script(c.keys);
  EXPECT_EQ(SelectAveraging(c.start), c.result);
  EXPECT_TRUE(FakeKeysUsed());
}

// Three doubled six times is 192, and a seventh time 384, which is above 256 and becomes 1. 300
// halved is 150 and stays, while 300 with Enter alone becomes 1. A special key comes as two codes,
// each passed through the selector by itself: 72 changes nothing, but "+" as a second code
// doubles.
INSTANTIATE_TEST_SUITE_P(
    Averaging, AveragingTable,
    ::testing::Values(AveragingCase{"PlusAt256WrapsTo1", 256, Keys("+\r"), 1},
                      AveragingCase{"MinusAt1WrapsTo256", 1, Keys("-\r"), 256},
                      AveragingCase{"PlusFrom1", 1, Keys("+++\r"), 8},
                      AveragingCase{"MinusFrom256", 256, Keys("-\x1b"), 128},
                      AveragingCase{"ZeroEnter", 0, Keys("\r"), 256},
                      AveragingCase{"ZeroEscape", 0, Keys("\x1b"), 256},
                      AveragingCase{"ZeroPlus", 0, Keys("+\r"), 1},
                      AveragingCase{"ZeroMinus", 0, Keys("-\r"), 256},
                      AveragingCase{"Above256Enter", 300, Keys("\r"), 1},
                      AveragingCase{"Above256Escape", 300, Keys("\x1b"), 1},
                      AveragingCase{"Above256Plus", 300, Keys("+\r"), 1},
                      AveragingCase{"Above256Minus", 300, Keys("-\r"), 150},
                      AveragingCase{"ThreePlusOnce", 3, Keys("+\r"), 6},
                      AveragingCase{"ThreePlusSixTimes", 3, Keys("++++++\r"), 192},
                      AveragingCase{"ThreePlusSevenTimes", 3, Keys("+++++++\r"), 1},
                      AveragingCase{"ThreeMinus", 3, Keys("-\r"), 1},
                      AveragingCase{"ThreeMinusTwice", 3, Keys("--\r"), 256},
                      AveragingCase{"OtherKeysKeepTheValue", 16, Keys("x5 \r"), 16},
                      AveragingCase{"DoublingWrapsModulo2To32", 0x80000000u, Keys("+\r"), 1},
                      AveragingCase{"SpecialKeyIsTwoKeys", 16, {0, 72, '\r'}, 16},
                      AveragingCase{"SpecialKeySecondCodePlus", 16, {0, '+', '\r'}, 32}),
    [](const ::testing::TestParamInfo<AveragingCase>& row) { return row.param.name; });

class AveragingPrompt : public CommandTest {};

TEST_F(AveragingPrompt, RepeatedWhileNoKeyWaits) {
  FakeWait(3);
  FakeType("\r");
  // The prompt shows 0 although 256 is returned, because the range is applied only after a key.
  EXPECT_EQ(SelectAveraging(0), 256u);
  // Three tests find no key and print the prompt; the fourth finds Enter.
  EXPECT_EQ(fakeCounts.keyTests, 4);
  // The text before the value takes 58 columns and the value field 6, so "#" is left from column
  // 65 on.
  EXPECT_EQ(FakeText(1, 24, 66),
            "Press + increase, - decrease averaging, Enter to continue 0     ##");
}

TEST_F(AveragingPrompt, ShowsEachNewValue) {
  FakeWait(1);
  FakeType("+");
  FakeWait(1);
  FakeShot();
  FakeType("+\r");
  // The prompt shows 4, then 8 after the first "+". The second "+" and Enter are taken without a
  // wait between them, so 16 is returned but never printed.
  EXPECT_EQ(SelectAveraging(4), 16u);
  EXPECT_EQ(ShotText(0, 59, 24, 7), "8     #");
  EXPECT_EQ(FakeText(59, 24, 7), "8     #");  // nothing printed once keys wait
}

TEST_F(AveragingPrompt, NothingPrintedWhenAKeyAlreadyWaits) {
  FakeType("+\r");
  EXPECT_EQ(SelectAveraging(4), 8u);
  // One test for each of the two keys, both finding a key at once.
  EXPECT_EQ(fakeCounts.keyTests, 2);
  EXPECT_EQ(FakeRow(24), std::string(kScreenColumns, '#'));
}

TEST_F(AveragingPrompt, EscapeStaysInPolledMode) {
  FakePortStanding(600, 0x02);
  settings.averaging = 4;
  // The first Escape ends only the selector, with 4 doubled to 8; the second, two readings later,
  // ends polled mode.
  FakeType("a+\x1b");
  FakeWait(2);
  FakeType("\x1b");
  PolledMode();
  EXPECT_EQ(settings.averaging, 8u);
  EXPECT_EQ(fakeCounts.hides, 2);  // readings went on after the selector
  EXPECT_TRUE(FakeKeysUsed());
}

// The channel command.
struct CodeCase {
  const char* name;
  uint8_t start;
  std::vector<int> keys;
  uint8_t result;
};

void PrintTo(const CodeCase& c, std::ostream* out) {
  *out << c.name;
}

class ChannelTable : public CommandTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(ChannelTable, ReplacesTheHighNibble) {
  const CodeCase& c = GetParam();
  settings.controlCode = c.start;
  Script(c.keys);
  ChannelCommand();
  EXPECT_EQ(settings.controlCode, c.result);
  EXPECT_TRUE(FakeKeysUsed());
  // The prompt and the echoed keys are gone: 46 columns are blanked again at the end and column 47
  // is left as it was.
  EXPECT_EQ(FakeText(1, 24, 47), std::string(46, ' ') + "#");
}

// 90 is 0x5A, so key 1 gives 0x1A = 26 and key 2 gives 0x2A = 42. The rejected keys include "/"
// and "4", the neighbours of the accepted range, and Escape and Enter, which do not leave this
// prompt.
INSTANTIATE_TEST_SUITE_P(
    Channel, ChannelTable,
    ::testing::Values(CodeCase{"OneOn90", 90, Keys("1"), 26},
                      CodeCase{"TwoKeepsTheSubChannel", 0x05, Keys("2"), 0x25},
                      CodeCase{"ZeroClearsTheHighNibble", 0x3F, Keys("0"), 0x0F},
                      CodeCase{"ThreeIsTheLast", 0x00, Keys("3"), 0x30},
                      CodeCase{"RejectsUntilADigitZeroToThree", 90, Keys("49x\x1b\r/1"), 26},
                      CodeCase{"SpecialKeyLeadingZeroRejected", 90, {0, '2'}, 42}),
    [](const ::testing::TestParamInfo<CodeCase>& row) { return row.param.name; });

class ChannelPrompt : public CommandTest {};

TEST_F(ChannelPrompt, EchoesTheKeyAfterThePrompt) {
  Script({'9', kShot, '1'});
  ChannelCommand();
  // The rejected 9 stays at column 15, since the repeated prompt writes only the 14 columns before
  // it.
  EXPECT_EQ(ShotText(0, 1, 24, 16), "Enter channel 9 ");
}

// The sub-channel command.
class SubChannelTable : public CommandTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(SubChannelTable, ReplacesTheLowNibble) {
  const CodeCase& c = GetParam();
  settings.controlCode = c.start;
  Script(c.keys);
  SubChannelCommand();
  EXPECT_EQ(settings.controlCode, c.result);
  EXPECT_TRUE(FakeKeysUsed());
}

// Joins the answers to successive prompts into one key list; each string holds the key to be
// dropped, the typed text and Enter.
std::vector<int> Lines(std::initializer_list<const char*> lines) {
  std::vector<int> keys;
  for (const char* line : lines) {
    std::vector<int> more = Keys(line);
    keys.insert(keys.end(), more.begin(), more.end());
  }
  return keys;
}

// 90 is 0x5A, so sub-channel 3 gives 0x53 = 83. In "5" and Enter the 5 is the dropped key, which
// leaves an empty line and brings the prompt back. The last row starts with a special key: its 0
// and 72 both go, and the line read is 8.
INSTANTIATE_TEST_SUITE_P(
    SubChannel, SubChannelTable,
    ::testing::Values(CodeCase{"ThreeOn90", 90, Keys("x3\r"), 83},
                      CodeCase{"FirstKeyIsDropped", 0, Keys("12\r"), 2},
                      CodeCase{"FiveEnterAloneReadsAnEmptyLine", 0, Lines({"5\r", "x4\r"}), 4},
                      CodeCase{"SixteenReprompts", 0, Lines({"x16\r", "x9\r"}), 9},
                      CodeCase{"MinusOneReprompts", 0, Lines({"x-1\r", "x9\r"}), 9},
                      CodeCase{"LettersReprompt", 0, Lines({"xabc\r", "x9\r"}), 9},
                      CodeCase{"EmptyLineReprompts", 0, Lines({"x\r", "x9\r"}), 9},
                      CodeCase{"NumberThenText", 0, Keys("x7abc\r"), 7},
                      CodeCase{"BlanksBeforeTheNumber", 0, Keys("x  15\r"), 15},
                      CodeCase{"HugeNumberReprompts", 0, Lines({"x99999999999\r", "x0\r"}), 0},
                      CodeCase{"KeepsTheChannel", 0x3F, Keys("x0\r"), 0x30},
                      CodeCase{"DroppedSpecialKeyIsGoneWhole", 0, {0, 72, '8', '\r'}, 8}),
    [](const ::testing::TestParamInfo<CodeCase>& row) { return row.param.name; });

class SubChannelPrompt : public CommandTest {};

TEST_F(SubChannelPrompt, LineShowsFromColumnNineteen) {
  Script({'x', '1', '1', kShot, '\r'});
  SubChannelCommand();
  EXPECT_EQ(settings.controlCode, 11);
  // The prompt's 27 blanks reach column 44; columns 45 and 46 are blank from ClearPromptRow, and
  // column 47 is untouched.
  EXPECT_EQ(ShotText(0, 1, 24, 47), "Enter sub channel 11" + std::string(24, ' ') + "  #");
}

TEST_F(SubChannelPrompt, RejectedLineShowsThePromptAgain) {
  Script({'x', '2', '0', '\r', kShot, 'x', '3', '\r'});
  SubChannelCommand();
  EXPECT_EQ(settings.controlCode, 3);
  // The shot comes after the Enter of the rejected 20 and before the next key; the 44 columns
  // compared are those the prompt writes.
  EXPECT_EQ(ShotText(0, 1, 24, 44), "Enter sub channel" + std::string(27, ' '));
}

}  // namespace
