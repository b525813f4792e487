/*
 * Runs polled mode on a fake console and fake ports and compares the screen, the settings, the
 * shared records and the port accesses. FakeWait(n) lets n key tests find nothing, which gives n
 * readings of ordinary length; the keys queued behind it are then taken in order. An Escape must
 * come last in each script, since PolledMode returns on nothing else. The extremes, block record,
 * digital input and settings outlive a visit, so the fixture puts them back before each test, and
 * tests of a second visit call Run twice.
 */
#include "polled/polled.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "board/fake_ports.h"
#include "config/settings.h"
#include "console/console.h"
#include "console/fake_console.h"
#include "polled/block_stats.h"
#include "testing/allocation_counter.h"

namespace {

constexpr uint16_t kBase = 600;
// The data words are read one port above the base, where commands are written and the status is
// read.
constexpr uint16_t kData = 601;
// With this status standing at the base port, every conversion is answered at once; with 0
// standing there, readings time out.
constexpr uint8_t kReady = 0x02;
// The bit is set when the input is off, so kReady alone shows as "on ".
constexpr uint8_t kDigitalOff = 0x80;

// An 80-column row holding each text at its column, blanks elsewhere.
std::string Row(std::initializer_list<std::pair<int, const char*>> parts) {
  std::string row(kScreenColumns, ' ');
  // Columns count from 1 as on the screen, hence column - 1. Each text replaces as many blanks as
  // it is long, so the row stays 80 wide as long as the text fits.
  for (const auto& [column, text] : parts) row.replace(column - 1, std::strlen(text), text);
  return row;
}

const std::string kBlankRow(kScreenColumns, ' ');

// A board at 600 that answers at once, digital input on, averaging 1; the
// program-wide polled state as at program start.
class PolledTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeConsoleReset();
    FakePortsReset();
    settings = Settings{};
    settings.adc = kBase;
    settings.averaging = 1;
    maxVolts = -6.0;
    minVolts = 6.0;
    // The block would otherwise carry on from the test before, and its 40th reading would come too
    // early.
    blockStats = BlockStats{};
    digitalInput = 0;
    // Set after FakePortsReset, as the tests that need another status replace it or queue answers
    // ahead of it.
    FakePortStanding(kBase, kReady);
  }
  // Reading i of the next `n` gives i * step counts (i * step * 0.000152588 V).
  static void QueueSteps(int n, int step) {
    // With averaging 1 each reading takes one data word, so n words serve n readings; later
    // readings show 0.0 V. The largest product must fit 16 bits: 40 * 500 = 20000 does.
    for (int i = 1; i <= n; ++i) FakePortQueue(kData, {static_cast<uint16_t>(i * step)});
  }
  // Lets polled mode take `readings`, then leaves with Escape.
  static void Run(int readings) {
    // The waits and the Escape go behind whatever the test has queued already, so keys queued
    // before Run act before these readings.
    FakeWait(readings);
    FakeType("\x1b");
    PolledMode();
    EXPECT_TRUE(FakeKeysUsed());
  }
};

// The header as drawn on entry.
class PolledHeader : public PolledTest {};

TEST_F(PolledHeader, DrawsEveryFieldAtItsPosition) {
  settings.controlCode = 0x25;
  settings.averaging = 16;
  // Escape already waits at the first key test, so no reading is taken and the screen holds the
  // header alone. The state field shows "off" from the digitalInput of 0 set by the fixture.
  Run(0);
  EXPECT_EQ(fakeCounts.clears, 1);
  EXPECT_EQ(FakeRow(1), Row({{15, "POLLED  MENU   Quarvendyne Model Q47"}}));
  EXPECT_EQ(FakeRow(2), kBlankRow);
  EXPECT_EQ(FakeRow(3),
            Row({{5, "C) A/D input Channel    2"}, {43, "A) Averaging            16"}}));
  EXPECT_EQ(FakeRow(4), Row({{5, "E) External sub-channel 5"}, {43, "Digital input off"}}));
  EXPECT_EQ(FakeRow(11), Row({{7, "Volts"}}));
  EXPECT_EQ(FakeRow(24), Row({{1, " Press ESC for menu"}}));
  // Row 13 is included: the reading column stays empty until a reading is taken.
  for (int row = 12; row <= 23; ++row) EXPECT_EQ(FakeRow(row), kBlankRow) << "row " << row;
}

TEST_F(PolledHeader, ClearsTheFieldsItOverwrites) {
  // Junk where the header's trailing blanks go.
  for (int row : {3, 4, 24}) {
    MoveTo(1, row);
    Print("%s", std::string(kScreenColumns, '#').c_str());
  }
  // 12 is 0x0C, channel 0 and sub-channel 12, which fills both digits of the field.
  settings.controlCode = 12;
  settings.averaging = 256;
  DrawPolledMenu();
  EXPECT_EQ(FakeText(5, 4, 26), "E) External sub-channel 12");
  EXPECT_EQ(FakeText(43, 3, 29), "A) Averaging            256  ");
  settings.controlCode = 5;
  DrawPolledMenu();
  // The one-digit value is followed by a blank that covers the 2 of the 12.
  EXPECT_EQ(FakeText(5, 4, 26), "E) External sub-channel 5 ");
  // The hint takes 19 columns and its blanks 46, so the first column left alone is 66.
  EXPECT_EQ(FakeText(1, 24, 66), " Press ESC for menu" + std::string(46, ' ') + "#");
}

// A value from a hand-edited file, then a narrower one from a command: the
// header's second drawing leaves no digit of the first.
struct NarrowerCase {
  const char* name;
  uint8_t controlCode;
  uint32_t averaging;
  uint8_t thenControlCode;
  uint32_t thenAveraging;
  int column;
  int row;
  const char* field;  // the field after the second drawing, its blanks included
};

// 0xC5 is channel 12 and 0x15 channel 1, both with sub-channel 5. 4294967295 has ten digits and
// fills the averaging field, so the 1 after it needs nine blanks.
const NarrowerCase kNarrowerCases[] = {
    {"ChannelTwelveThenOne", 0xC5, 1, 0x15, 1, 5, 3, "C) A/D input Channel    1 "},
    {"LargestAveragingThenOne", 0, 4294967295u, 0, 1, 43, 3, "A) Averaging            1         "},
};

void PrintTo(const NarrowerCase& c, std::ostream* os) {
  *os << c.name;
}

class PolledHeaderNarrower : public PolledTest,
                             public ::testing::WithParamInterface<NarrowerCase> {};

// Both drawings go over the same screen without a clear between them, so only the field's own
// blanks can remove the old digits.
TEST_P(PolledHeaderNarrower, LeavesNoStaleDigit) {
  const NarrowerCase& c = GetParam();
  settings.controlCode = c.controlCode;
  settings.averaging = c.averaging;
  DrawPolledMenu();
  settings.controlCode = c.thenControlCode;
  settings.averaging = c.thenAveraging;
  DrawPolledMenu();
  EXPECT_EQ(FakeText(c.column, c.row, static_cast<int>(std::strlen(c.field))), c.field);
}

INSTANTIATE_TEST_SUITE_P(Fields, PolledHeaderNarrower, ::testing::ValuesIn(kNarrowerCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(PolledHeader, StateFieldFollowsTheDigitalInput) {
  // Each reading takes two status words: the first reading gets two with the input on, and the
  // second ends on one with the off bit set.
  FakePortQueue(kBase, {kReady, kReady, kReady, kReady | kDigitalOff});
  FakeWait(1);
  FakeShot();
  Run(1);
  EXPECT_EQ(ShotText(0, 43, 4, 17), "Digital input on ");
  EXPECT_EQ(FakeText(43, 4, 17), "Digital input off");
}

TEST_F(PolledHeader, TimeOutRepeatsTheLastState) {
  // Preset to on, because a state of 0 could not be told from one that the time-out had cleared.
  digitalInput = 1;
  FakePortStanding(kBase, 0);
  Run(1);
  EXPECT_EQ(FakeText(2, 13, 11), "   -10.0000");
  EXPECT_EQ(FakeText(43, 4, 17), "Digital input on ");
}

// The reading column and the panel.
class PolledReadings : public PolledTest {
 protected:
  void SetUp() override {
    // The base SetUp comes first: it resets the ports, and words queued before that would not
    // last.
    PolledTest::SetUp();
    QueueSteps(40, 500);  // reading i: i * 0.076294 V
  }
  static void ExpectPanelEmpty() {
    // A reading fills columns 2 to 12, so the check starts beyond it at column 14 and runs 67
    // columns to the right edge.
    for (int row = 14; row <= 20; ++row) EXPECT_EQ(FakeText(14, row, 67), std::string(67, ' '));
  }
};

TEST_F(PolledReadings, NineReadingsLeaveThePanelEmpty) {
  // The ninth reading goes to row 21 and moves the next row to 22, one short of the value that
  // brings the panel.
  Run(9);
  EXPECT_EQ(FakeRow(13), Row({{2, "     0.0763"}}));
  EXPECT_EQ(FakeRow(21), Row({{2, "     0.6866"}}));
  EXPECT_EQ(FakeRow(22), kBlankRow);
  ExpectPanelEmpty();
  EXPECT_EQ(FakeText(43, 4, 17), "Digital input on ");
}

TEST_F(PolledReadings, TenthReadingBringsThePanel) {
  // The extremes are live, 0.0763 and 0.7629 with a delta of 0.6866, while the three block lines
  // still show zeros: only 10 of the 40 readings are in.
  Run(10);
  EXPECT_EQ(FakeRow(13), Row({{2, "     0.0763"}}));
  EXPECT_EQ(FakeRow(14), Row({{2, "     0.1526"}, {40, "Maximum       0.7629 v       "}}));
  EXPECT_EQ(FakeRow(15), Row({{2, "     0.2289"}, {40, "Minimum       0.0763 v       "}}));
  EXPECT_EQ(FakeRow(16), Row({{2, "     0.3052"}, {40, "Delta         0.6866 v       "}}));
  EXPECT_EQ(FakeRow(17), Row({{2, "     0.3815"}, {40, "Average       0.0000 v       "}}));
  EXPECT_EQ(FakeRow(18), Row({{2, "     0.4578"}}));
  EXPECT_EQ(FakeRow(19), Row({{2, "     0.5341"}, {40, "Standard deviation    0.0000 v    "}}));
  EXPECT_EQ(FakeRow(20), Row({{2, "     0.6104"}, {40, "Effective Resolution    0.0   bits"}}));
  EXPECT_EQ(FakeRow(22), Row({{2, "     0.7629"}}));
}

TEST_F(PolledReadings, EleventhReadingOverwritesRowThirteen) {
  Run(11);
  EXPECT_EQ(FakeText(1, 13, 13), "      0.8392 ");
  EXPECT_EQ(FakeText(1, 14, 13), "      0.1526 ");
  // The eleventh reading, 0.8392, is already the new maximum, but the panel is printed again only
  // after the twentieth.
  EXPECT_EQ(FakeText(40, 14, 29), "Maximum       0.7629 v       ");  // not reprinted yet
}

TEST_F(PolledReadings, FortiethReadingPanelShowsTheNewBlock) {
  // The shot is taken after 39 readings, and Run(1) adds the one that completes the block.
  FakeWait(39);
  FakeShot();
  Run(1);
  // Before the block completes, the thirtieth reading's panel.
  EXPECT_EQ(ShotText(0, 40, 17, 29), "Average       0.0000 v       ");
  // Row 13 holds reading 31, the first of the fourth pass down the column: 31 * 0.076294 = 2.3651.
  EXPECT_EQ(FakeRow(13), Row({{2, "     2.3651"}}));
  EXPECT_EQ(FakeRow(22), Row({{2, "     3.0518"}}));
  EXPECT_EQ(FakeText(40, 14, 29), "Maximum       3.0518 v       ");
  EXPECT_EQ(FakeText(40, 15, 29), "Minimum       0.0763 v       ");
  EXPECT_EQ(FakeText(40, 16, 29), "Delta         2.9755 v       ");
  // The mean is 20.5 steps of 0.076294 V. It shows at once because the block is updated before the
  // panel is printed within the same reading.
  EXPECT_EQ(FakeText(40, 17, 29), "Average       1.5640 v       ");
  EXPECT_EQ(FakeText(40, 19, 34), "Standard deviation    0.8807 v    ");
  // The deviation is about 5772 counts, which 13 halvings bring to 0.705; below 0.75 that gives 16
  // - 13 + 0.5 = 3.5.
  EXPECT_EQ(FakeText(40, 20, 34), "Effective Resolution    3.5   bits");
}

// The extremes and their sentinels.
class PolledExtremes : public PolledTest {};

// A time-out reads -10, below the maximum's sentinel of -6, so the maximum stays at the sentinel
// and the delta is |-6 + 10| = 4.
TEST_F(PolledExtremes, TimeOutBecomesTheMinimumNeverTheMaximum) {
  FakePortStanding(kBase, 0);
  Run(10);
  EXPECT_EQ(FakeText(2, 22, 11), "   -10.0000");
  EXPECT_EQ(FakeText(40, 14, 29), "Maximum      -6.0000 v       ");
  EXPECT_EQ(FakeText(40, 15, 29), "Minimum     -10.0000 v       ");
  EXPECT_EQ(FakeText(40, 16, 29), "Delta         4.0000 v       ");
}

TEST_F(PolledExtremes, SpaceThenOnlyTimeOuts) {
  QueueSteps(5, 1000);
  FakePortRepeat(kBase, kReady, 2 * 5);  // five readings, then the board stops answering
  FakePortStanding(kBase, 0);
  FakeWait(5);
  // Space comes after row 17, so the earlier maximum of 0.7629 is forgotten, while the column goes
  // on at row 18.
  FakeType(" ");
  Run(5);
  EXPECT_EQ(FakeText(2, 13, 11), "     0.1526");
  EXPECT_EQ(FakeText(2, 18, 11), "   -10.0000");
  EXPECT_EQ(FakeText(40, 14, 29), "Maximum      -6.0000 v       ");
  EXPECT_EQ(FakeText(40, 15, 29), "Minimum     -10.0000 v       ");
  EXPECT_EQ(FakeText(40, 16, 29), "Delta         4.0000 v       ");
}

TEST_F(PolledExtremes, SpaceDoesNotReprintThePanelNorTouchTheBlock) {
  QueueSteps(10, 1000);
  FakeWait(10);
  FakeType(" ");
  Run(0);
  EXPECT_EQ(maxVolts, -6.0);
  EXPECT_EQ(minVolts, 6.0);
  // Still the value printed after the tenth reading, 10000 counts; Space redraws the header but
  // leaves the panel to the next tenth reading.
  EXPECT_EQ(FakeText(40, 14, 29), "Maximum       1.5259 v       ");
  // Ten readings are stored, and count names the slot of the next one.
  EXPECT_EQ(blockStats.count, 11);
}

TEST_F(PolledExtremes, ReEntryKeepsExtremesAndBlockOnAClearedScreen) {
  QueueSteps(12, 500);  // first visit: up to 0.9155 V; then 0.0 V
  Run(12);
  // The block completes at the 28th reading of this visit, and the panel after the 30th is the
  // first to show it.
  Run(30);
  EXPECT_EQ(fakeCounts.clears, 2);
  EXPECT_EQ(FakeText(40, 14, 29), "Maximum       0.9155 v       ");
  EXPECT_EQ(FakeText(40, 15, 29), "Minimum       0.0000 v       ");
  // The block of 12 readings from the first visit and 28 from the second.
  EXPECT_EQ(FakeText(40, 17, 29), "Average       0.1488 v       ");
}

TEST_F(PolledExtremes, ReEntryStartsTheColumnAtRowThirteen) {
  QueueSteps(15, 500);
  // Leaves the column at row 18, where the second visit would go on if entry did not set the row
  // back.
  Run(15);
  Run(2);
  EXPECT_EQ(FakeRow(13), Row({{2, "     0.0000"}}));
  EXPECT_EQ(FakeRow(14), Row({{2, "     0.0000"}}));
  // Blank because entry clears the screen; the first visit had readings here.
  EXPECT_EQ(FakeRow(15), kBlankRow);
  EXPECT_EQ(FakeRow(16), kBlankRow);
}

// Keys between readings.
class PolledKeys : public PolledTest {};

// Keys for one visit with the settings and header lines they must leave. `keys` has to finish
// every command it starts, or the Escape added by Run would go to that command's prompt.
struct KeyCase {
  const char* name;
  std::vector<int> keys;
  uint8_t controlCode;
  uint32_t averaging;
  const char* channelLine;
  const char* averagingLine;
  const char* subChannelLine;
};

void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << c.name;
}

class PolledKeyTable : public PolledTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(PolledKeyTable, RunsTheCommandAndRedrawsTheHeader) {
  const KeyCase& c = GetParam();
  // Channel 2 and sub-channel 12, so a command that touches the wrong nibble shows up in the other
  // field.
  settings.controlCode = 0x2C;
  settings.averaging = 4;
  for (int key : c.keys) FakeKey(key);
  // All keys wait already, so no reading comes between them and the state field stays "off".
  Run(0);
  EXPECT_EQ(settings.controlCode, c.controlCode);
  EXPECT_EQ(settings.averaging, c.averaging);
  EXPECT_EQ(FakeRow(3), Row({{5, c.channelLine}, {43, c.averagingLine}}));
  EXPECT_EQ(FakeRow(4), Row({{5, c.subChannelLine}, {43, "Digital input off"}}));
  // The hint has replaced whatever prompt the command wrote on this row.
  EXPECT_EQ(FakeRow(24), Row({{1, " Press ESC for menu"}}));
}

// A and E are tried with the keys that end their own prompts, while C ends with its digit. In
// LowerE the x is the dropped key, and 0x2C becomes 0x25. The 0 that leads a special key runs no
// command, so its second code is handled as a key of its own. Keys without a command only redraw
// the header.
INSTANTIATE_TEST_SUITE_P(Keys, PolledKeyTable,
                         ::testing::Values(KeyCase{"UpperA",
                                                   {'A', '+', '\r'},
                                                   0x2C,
                                                   8,
                                                   "C) A/D input Channel    2",
                                                   "A) Averaging            8",
                                                   "E) External sub-channel 12"},
                                           KeyCase{"LowerA",
                                                   {'a', '-', '\x1b'},
                                                   0x2C,
                                                   2,
                                                   "C) A/D input Channel    2",
                                                   "A) Averaging            2",
                                                   "E) External sub-channel 12"},
                                           KeyCase{"LowerC",
                                                   {'c', '1'},
                                                   0x1C,
                                                   4,
                                                   "C) A/D input Channel    1",
                                                   "A) Averaging            4",
                                                   "E) External sub-channel 12"},
                                           KeyCase{"LowerE",
                                                   {'e', 'x', '5', '\r'},
                                                   0x25,
                                                   4,
                                                   "C) A/D input Channel    2",
                                                   "A) Averaging            4",
                                                   "E) External sub-channel 5"},
                                           KeyCase{"OtherLetter",
                                                   {'x'},
                                                   0x2C,
                                                   4,
                                                   "C) A/D input Channel    2",
                                                   "A) Averaging            4",
                                                   "E) External sub-channel 12"},
                                           KeyCase{"DigitAndEnter",
                                                   {'3', '\r'},
                                                   0x2C,
                                                   4,
                                                   "C) A/D input Channel    2",
                                                   "A) Averaging            4",
                                                   "E) External sub-channel 12"},
                                           // F9 arrives as 0 and 67, the code of "C".
                                           KeyCase{"SpecialKeySecondCodeC",
                                                   {0, 'C', '3'},
                                                   0x3C,
                                                   4,
                                                   "C) A/D input Channel    3",
                                                   "A) Averaging            4",
                                                   "E) External sub-channel 12"},
                                           // Only "a" to "z" count as lower case: 0xE1 is not "A".
                                           KeyCase{"NonAsciiLetter",
                                                   {0xE1},
                                                   0x2C,
                                                   4,
                                                   "C) A/D input Channel    2",
                                                   "A) Averaging            4",
                                                   "E) External sub-channel 12"}),
                         [](const ::testing::TestParamInfo<KeyCase>& row) {
                           return row.param.name;
                         });

TEST_F(PolledKeys, SpecialKeySecondCodeSpaceResetsTheExtremes) {
  // Values inside the sentinels, so the reset is visible without taking a reading.
  maxVolts = 1.0;
  minVolts = -1.0;
  FakeKey(0);
  FakeKey(' ');
  Run(0);
  EXPECT_EQ(maxVolts, -6.0);
  EXPECT_EQ(minVolts, 6.0);
}

TEST_F(PolledKeys, SubChannelEntryRedrawsAScrolledScreen) {
  QueueSteps(12, 1000);
  settings.controlCode = 0x2C;
  FakeWait(12);
  // The twelve readings fill rows 13 to 22 and then 13 and 14. "e" opens the sub-channel prompt, x
  // is dropped, and 5 with Enter is the line.
  FakeType("ex5\r");
  Run(3);
  // One clear on entry and one after the E command.
  EXPECT_EQ(fakeCounts.clears, 2);
  EXPECT_EQ(FakeRow(1), Row({{15, "POLLED  MENU   Quarvendyne Model Q47"}}));
  // A header line scrolled up from row 3 would show here, as "Volts" from row 11 would on row 10.
  EXPECT_EQ(FakeRow(2), kBlankRow);
  EXPECT_EQ(FakeRow(3), Row({{5, "C) A/D input Channel    2"}, {43, "A) Averaging            1"}}));
  EXPECT_EQ(FakeRow(4), Row({{5, "E) External sub-channel 5"}, {43, "Digital input on "}}));
  EXPECT_EQ(FakeRow(10), kBlankRow);
  EXPECT_EQ(FakeRow(11), Row({{7, "Volts"}}));
  // The column goes on at row 15 after the twelfth reading; the rest waits
  // for the next readings and panel.
  EXPECT_EQ(FakeRow(13), kBlankRow);
  // The twelve queued words are used up, so the three readings after the command show 0.0 V.
  EXPECT_EQ(FakeRow(15), Row({{2, "     0.0000"}}));
  EXPECT_EQ(FakeRow(17), Row({{2, "     0.0000"}}));
  EXPECT_EQ(FakeRow(18), kBlankRow);
  EXPECT_EQ(FakeRow(24), Row({{1, " Press ESC for menu"}}));
}

TEST_F(PolledKeys, CommandsKeepExtremesAndBlock) {
  QueueSteps(10, 1000);
  FakeWait(10);
  // Runs all three commands in turn. The space after "e" is the key the sub-channel prompt drops;
  // it never reaches HandlePolledKey and so does not reset the extremes.
  FakeType("c1e 3\ra+\r");
  Run(10);
  EXPECT_EQ(FakeText(40, 14, 29), "Maximum       1.5259 v       ");
  EXPECT_EQ(FakeText(40, 15, 29), "Minimum       0.0000 v       ");
  // Ten readings before the commands and ten after them are in the same block.
  EXPECT_EQ(blockStats.count, 21);
}

TEST_F(PolledKeys, CursorHiddenDuringReadingsAndCommands) {
  FakeWait(3);
  FakeType("c");
  FakeShot();  // taken while the channel command waits for its key
  FakeType("2");
  Run(2);
  ASSERT_EQ(fakeShotCount, 1);
  // The last reading hid the cursor, and PolledMode shows it again only after the command has
  // returned.
  EXPECT_FALSE(fakeShots[0].cursorVisible);
  EXPECT_EQ(ShotText(0, 1, 24, 14), "Enter channel ");
  // One hide for each reading, three before the command and two after it.
  EXPECT_EQ(fakeCounts.hides, 5);
  EXPECT_EQ(fakeCounts.shows, 2);  // after the command, and on Escape
  EXPECT_TRUE(fakeScreen.cursorVisible);
}

TEST_F(PolledKeys, OneKeyTestPerReading) {
  Run(25);
  // 25 tests find no key and start a reading; the last one finds Escape. Readings this short do
  // not look at the keyboard themselves.
  EXPECT_EQ(fakeCounts.keyTests, 26);
  EXPECT_EQ(fakeCounts.hides, 25);
}

// An averaging from a hand-edited file that would take hours: a key ends
// the reading within one look and acts as after any reading.
TEST_F(PolledKeys, KeysEndReadingsOfHoursAndAct) {
  settings.averaging = 4294967295u;
  FakePortStanding(kData, 0x0010);
  // The one wait is spent on the test that starts the reading, so the next look, inside the
  // reading, finds the "c".
  FakeWait(1);
  FakeType("c1");  // come during the first reading
  FakeWait(1);
  FakeType("\x1b");  // and during the second
  // Called directly, because the Escape has to arrive during the second reading and is already
  // queued.
  PolledMode();
  EXPECT_TRUE(FakeKeysUsed());
  // Each of the two readings is stopped at its first look, after 65536 conversions.
  EXPECT_EQ(FakeCount(kBase, 8, true), 2 * 65536);
  // The second reading already writes the new control code: 0 with channel 1 in the high nibble is
  // 0x10.
  EXPECT_EQ(fakeTrace[fakeTraceLength - 2], (PortAccess{kBase, 8, true, 0x10}));
  EXPECT_EQ(FakeText(5, 3, 25), "C) A/D input Channel    1");
  // Every word is 16 counts, so the average over the conversions made is 16 * 0.000152588 = 0.0024
  // V however early the reading ends.
  EXPECT_EQ(FakeText(2, 13, 11), "     0.0024");
  EXPECT_EQ(FakeText(2, 14, 11), "     0.0024");
  EXPECT_EQ(stopLongReading, nullptr) << "left set for readings outside polled mode";
}

// The channel change reaches the board's data with the second reading after
// it: each data word is the result of the conversion the write before it
// started.
TEST_F(PolledKeys, ChannelChangeReachesTheSecondReadingAfterIt) {
  // Writes the first command, so that the first reading has a conversion to collect.
  ASSERT_EQ(ADInit(kBase, settings.controlCode), 1);
  FakeWait(1);
  FakeType("c1");
  Run(2);
  std::vector<uint32_t> codeOfEachResult;
  std::vector<uint32_t> commandWrites;
  // Wider than any 8-bit control code, so a data read before the first write would stand out in
  // the result.
  uint32_t lastWrite = 0xFFFF;
  // Walks the accesses in the order they happened and pairs each data read with the last command
  // written before it.
  for (int i = 0; i < fakeTraceLength; ++i) {
    const PortAccess& a = fakeTrace[i];
    if (a.port == kBase && a.write) {
      lastWrite = a.value;
      commandWrites.push_back(a.value);
    }
    if (a.port == kData && !a.write) codeOfEachResult.push_back(lastWrite);
  }
  // One write from ADInit and one from each of the three readings, the last two after the change
  // to channel 1.
  EXPECT_EQ(commandWrites, (std::vector<uint32_t>{0, 0, 16, 16}));
  // The first reading after the change still collects a channel 0 conversion and starts the first
  // one on channel 1, which the next reading collects.
  EXPECT_EQ(codeOfEachResult, (std::vector<uint32_t>{0, 0, 16}));
}

TEST_F(PolledKeys, ReadingsAllocateNothing) {
  countAllocations = true;
  // Shows that the counter works, since a count of 0 below would otherwise prove nothing. The
  // volatile pointer keeps the compiler from dropping the unused new and delete.
  int* volatile seen = new int(1);  // the counter sees this binary's allocations
  delete seen;
  countAllocations = false;
  ASSERT_EQ(allocations, 1);
  // Anything allocated once on first use happens here, outside the counted stretch.
  Run(50);  // warm-up
  // Starts the console's counts again, so that hides covers just the 1000 readings below.
  FakeConsoleReset();
  FakeWait(1000);
  FakeType("\x1b");
  // Comes after the script is queued, so storage the fakes may need for it is not counted.
  allocations = 0;
  countAllocations = true;
  PolledMode();
  // Switched off before the checks and the print, which may allocate for themselves.
  countAllocations = false;
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(fakeCounts.hides, 1000);
  std::printf("allocations in 1000 readings: %ld\n", allocations);
}

}  // namespace
