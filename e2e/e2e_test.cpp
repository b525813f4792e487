// q47-sim as a user sees it: run in an 80x24 pseudo-terminal, its output
// rendered by a terminal emulator, keys typed into it. Each test runs the
// program in a fresh directory of its own.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>

#include "e2e/harness.h"
#include "e2e/screens.h"
#include "testing/settings_file.h"
#include "testing/temp_dir.h"

namespace {

std::string Where(int column, int row, const std::string& text, const Term& t) {
  return "expected \"" + text + "\" at column " + std::to_string(column) + ", row " +
         std::to_string(row) + "\n" + ScreenDump(t);
}

#define EXPECT_TEXT(column, row, text) \
  EXPECT_TRUE(WaitForText(t_, column, row, text)) << Where(column, row, text, t_)
#define ASSERT_TEXT(column, row, text) \
  ASSERT_TRUE(WaitForText(t_, column, row, text)) << Where(column, row, text, t_)

class Q47 : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("q47-e2e-");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    StopProgram(t_);
    RemoveTempDir(dir_);
  }

  std::string SettingsPath() const { return dir_ + "/" + kSettingsFileName; }

  void Start() { ASSERT_TRUE(StartProgram(t_, {Q47_SIM_PATH}, dir_)); }

  void Keys(const std::string& bytes) { ASSERT_TRUE(WriteKeys(t_, bytes)); }

  // Starts without a settings file and passes the warning.
  void StartAtMainMenu() {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TEXT(26, 11, "press any key to continue");
    Keys(" ");
    ASSERT_NO_FATAL_FAILURE(ExpectMainMenu(600));
  }

  void ExpectMainMenu(unsigned adc) {
    ASSERT_TEXT(20, 8, AddressLine(adc));
    EXPECT_TEXT(27, 4, "MODEL Q47");
    EXPECT_TEXT(27, 6, "Main Menu");
    EXPECT_TEXT(20, 10, "2) Polled Mode Operation");
    EXPECT_TEXT(18, 14, "Esc) Exit program");
  }

  // The header's three settings, as DrawPolledMenu shows them.
  void ExpectHeader(unsigned channel, unsigned subChannel, unsigned averaging) {
    ASSERT_TEXT(5, 3, ChannelText(channel));
    ASSERT_TEXT(5, 4, SubChannelText(subChannel));
    ASSERT_TEXT(43, 3, AveragingText(averaging));
    EXPECT_TEXT(1, 24, kHintLine);
  }

  // From the main menu into polled mode, until readings and a panel show.
  void EnterPolledMode() {
    Keys("2");
    ASSERT_TEXT(15, 1, "POLLED  MENU   Quarvendyne Model Q47");
    ASSERT_TRUE(WaitFor(t_, [](const Term& s) { return ReadingsShown(s) && PanelShown(s); }))
        << ScreenDump(t_);
  }

  void ExpectReadingsAt(unsigned channel, unsigned subChannel) {
    double level = LevelVolts(channel, subChannel);
    EXPECT_TRUE(WaitFor(t_, [&](const Term& s) { return ReadingsAt(s, level, kLevelTolerance); }))
        << "expected readings at " << level << " V\n"
        << ScreenDump(t_);
  }

  double PanelValue(int row) const { return ::PanelValue(t_, row); }

  // Waits until the reading column shows other values than now.
  bool ReadingsGoOn() {
    std::string before = ReadingColumn(t_);
    return WaitFor(t_,
                   [&](const Term& s) { return ReadingColumn(s) != before && ReadingsShown(s); });
  }

  // From the main menu through the exit dialog with `answer`; the program
  // must end with status 0 and give the terminal back.
  void ExitWith(const std::string& answer) {
    ASSERT_TRUE(WriteEscape(t_));
    ASSERT_TEXT(1, 2, "Do you wish to save configuration (Y/N)? ");
    Keys(answer);
    ASSERT_TRUE(WaitExit(t_)) << ScreenDump(t_);
    EXPECT_EQ(ExitStatus(t_), 0);
    EXPECT_FALSE(t_.altScreen) << ScreenDump(t_);
    EXPECT_TRUE(t_.cursorVisible) << ScreenDump(t_);
    EXPECT_TRUE(LineModeOn(t_)) << "the terminal is left in raw mode";
  }

  std::string SavedFile() const {
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(SettingsPath(), bytes)) << "no " << kSettingsFileName << " saved";
    return bytes;
  }

  Term t_;
  std::string dir_;
};

// Start-up and the main menu.

TEST_F(Q47, WithoutSettingsFileWarnsThenShowsMainMenu) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TEXT(24, 10, "unable to read Q47EWIN.CFG file");
  EXPECT_TEXT(26, 11, "press any key to continue");
  EXPECT_TRUE(t_.altScreen) << "the program should draw on the alternate screen";
  EXPECT_FALSE(LineModeOn(t_)) << "the program should read keys in raw mode";
  Keys("q");
  ASSERT_NO_FATAL_FAILURE(ExpectMainMenu(600));
  EXPECT_EQ(RowText(t_, 10).find("unable"), std::string::npos) << ScreenDump(t_);
}

TEST_F(Q47, ArrowKeyInMainMenuOnlyRedrawsIt) {
  ASSERT_NO_FATAL_FAILURE(StartAtMainMenu());
  Keys("\x1b[A");
  ASSERT_TRUE(WaitQuiet(t_, Millis{300}));
  EXPECT_EQ(ScreenText(t_).find("Do you wish"), std::string::npos)
      << "the arrow's ESC was taken for Escape\n"
      << ScreenDump(t_);
  ASSERT_NO_FATAL_FAILURE(ExpectMainMenu(600));
  Keys("1");  // the next key is not lost
  EXPECT_TEXT(1, 1, "Enter ADC (check your manual) ");
}

TEST_F(Q47, ResizedWindowIsPaintedAgain) {
  ASSERT_NO_FATAL_FAILURE(StartAtMainMenu());
  FeedEmulator(t_, "\x1b[H\x1b[2J");  // the terminal lost what it showed
  ASSERT_TRUE(Resize(t_, 30, 100));
  ASSERT_NO_FATAL_FAILURE(ExpectMainMenu(600));
  FeedEmulator(t_, "\x1b[H\x1b[2J");
  ASSERT_TRUE(Resize(t_, 24, 80));
  ASSERT_NO_FATAL_FAILURE(ExpectMainMenu(600));
  Keys("1");
  EXPECT_TEXT(1, 1, "Enter ADC (check your manual) ");
}

// Below 80x24 the program shows a notice of its own and goes on underneath;
// large enough again, the screen is painted exactly as the program has it.
TEST_F(Q47, TooSmallWindowShowsANoticeAndTheMainMenuComesBackExactly) {
  ASSERT_NO_FATAL_FAILURE(StartAtMainMenu());
  std::string menu = ScreenText(t_);
  ASSERT_TRUE(Resize(t_, 12, 40));
  const std::string notice = "q47-sim needs a window of at least 80x24 (this one is 40x12)";
  ASSERT_TEXT(1, 1, notice.substr(0, 40));
  EXPECT_TEXT(1, 2, notice.substr(40));
  EXPECT_EQ(ScreenText(t_).find("ADC"), std::string::npos) << ScreenDump(t_);
  ASSERT_TRUE(Resize(t_, 24, 80));
  ASSERT_NO_FATAL_FAILURE(ExpectMainMenu(600));
  ASSERT_TRUE(WaitQuiet(t_, Millis{200}));
  EXPECT_EQ(ScreenText(t_), menu) << ScreenDump(t_);
  EXPECT_TRUE(t_.cursorVisible);
  Keys("1");
  EXPECT_TEXT(1, 1, "Enter ADC (check your manual) ");
}

TEST_F(Q47, TooSmallWindowInPolledModeKeepsTheProgramGoingUnderneath) {
  ASSERT_NO_FATAL_FAILURE(StartAtMainMenu());
  ASSERT_NO_FATAL_FAILURE(EnterPolledMode());
  ASSERT_TRUE(Resize(t_, 20, 60));
  ASSERT_TRUE(
      WaitForTextAnywhere(t_, "q47-sim needs a window of at least 80x24 (this one is 60x20)"))
      << ScreenDump(t_);
  Keys("C");
  Keys("2");  // the channel command, typed blind under the notice
  PumpFor(t_, Millis{300});
  EXPECT_EQ(ScreenText(t_).find("Maximum"), std::string::npos) << ScreenDump(t_);
  ASSERT_TRUE(Resize(t_, 24, 80));
  ASSERT_NO_FATAL_FAILURE(ExpectHeader(2, 0, 1));
  EXPECT_TEXT(15, 1, "POLLED  MENU   Quarvendyne Model Q47");
  EXPECT_TEXT(7, 11, "Volts");
  ASSERT_TRUE(WaitFor(t_, [](const Term& s) { return ReadingsShown(s) && PanelShown(s); }))
      << ScreenDump(t_);
  std::string screen = ScreenText(t_);
  EXPECT_EQ(screen.find("Maximum"), screen.rfind("Maximum")) << ScreenDump(t_);
  EXPECT_EQ(TextAt(t_, 1, 12, 38), std::string(38, ' ')) << ScreenDump(t_);
  EXPECT_EQ(TextAt(t_, 1, 23, 80), std::string(80, ' ')) << ScreenDump(t_);
  ExpectReadingsAt(2, 0);
}

// The address dialog.

// 55 characters wrap the echo onto row 2; 7 Backspaces take it back onto
// row 1, and the screen shows exactly the line being edited.
TEST_F(Q47, BackspaceAcrossTheWrappedAddressLine) {
  ASSERT_NO_FATAL_FAILURE(StartAtMainMenu());
  Keys("1");
  ASSERT_TEXT(1, 1, "Enter ADC (check your manual) ");
  const std::string typed = std::string(50, '0') + "60812";
  Keys("x" + typed);
  ASSERT_TEXT(1, 2, "60812");
  EXPECT_TEXT(31, 1, std::string(50, '0'));
  Keys(std::string(7, '\x7f'));
  ASSERT_TEXT(79, 1, "  ");
  EXPECT_TEXT(31, 1, std::string(48, '0'));
  EXPECT_EQ(RowText(t_, 2), std::string(80, ' ')) << ScreenDump(t_);
  EXPECT_EQ(CursorColumn(t_), 79) << ScreenDump(t_);
  EXPECT_EQ(CursorRow(t_), 1) << ScreenDump(t_);
  Keys("608\r");
  ASSERT_TEXT(1, 4, "Model Q47 not found at ADC 608");
  EXPECT_TEXT(31, 1, std::string(48, '0') + "60");
  EXPECT_EQ(RowText(t_, 2), "8" + std::string(79, ' ')) << ScreenDump(t_);
  EXPECT_EQ(RowText(t_, 3), std::string(80, ' ')) << ScreenDump(t_);
}

TEST_F(Q47, AddressNotAllowedIsNamedBelowTheEchoedLine) {
  ASSERT_NO_FATAL_FAILURE(StartAtMainMenu());
  Keys("1");
  ASSERT_TEXT(1, 1, "Enter ADC (check your manual) ");
  Keys("x548\r");  // the first key after the prompt is lost
  ASSERT_TEXT(1, 3, "548 is not a valid ADC address ");
  EXPECT_TEXT(31, 1, "548 ");
  EXPECT_EQ(RowText(t_, 2), std::string(80, ' ')) << ScreenDump(t_);
  EXPECT_TEXT(1, 4, "press ENTER to try again");
  ASSERT_TRUE(WriteEscape(t_));
  ASSERT_NO_FATAL_FAILURE(ExpectMainMenu(548));
}

TEST_F(Q47, AddressWithoutBoardThenTheBoardsAddress) {
  ASSERT_NO_FATAL_FAILURE(StartAtMainMenu());
  Keys("1");
  ASSERT_TEXT(1, 1, "Enter ADC (check your manual) ");
  Keys("x608\r");
  ASSERT_TEXT(1, 3, "Model Q47 not found at ADC 608");
  EXPECT_TEXT(31, 1, "608 ");
  EXPECT_TEXT(1, 4, "press ENTER to try again, ESC to quit");
  Keys("\r");
  ASSERT_TEXT(1, 1, "Enter ADC (check your manual)  ");
  Keys("x600\r");
  ASSERT_NO_FATAL_FAILURE(ExpectMainMenu(600));
}

TEST_F(Q47, AddressTypedStraightAfterThePromptLosesItsFirstDigit) {
  ASSERT_NO_FATAL_FAILURE(StartAtMainMenu());
  Keys("1");
  ASSERT_TEXT(1, 1, "Enter ADC (check your manual) ");
  Keys("608\r");
  ASSERT_TEXT(1, 3, "8 is not a valid ADC address ");
  EXPECT_TEXT(31, 1, "08 ");
  ASSERT_TRUE(WriteEscape(t_));
  ASSERT_NO_FATAL_FAILURE(ExpectMainMenu(8));
}

TEST_F(Q47, AddressNotAllowedStaysForPolledModeAndTheSave) {
  ASSERT_NO_FATAL_FAILURE(StartAtMainMenu());
  Keys("1");
  ASSERT_TEXT(1, 1, "Enter ADC (check your manual) ");
  Keys("x548\r");
  ASSERT_TEXT(1, 4, "press ENTER to try again");
  ASSERT_TRUE(WriteEscape(t_));
  ASSERT_NO_FATAL_FAILURE(ExpectMainMenu(548));
  Keys("2");
  ASSERT_TEXT(1, 2, "Model Q47 not found at ADC 548");
  EXPECT_TEXT(1, 3, "press any key to continue");
  Keys(" ");
  ASSERT_NO_FATAL_FAILURE(ExpectMainMenu(548));
  ASSERT_NO_FATAL_FAILURE(ExitWith("Y"));
  EXPECT_EQ(SavedFile(), SettingsFileText(548));
}

// Polled mode.

TEST_F(Q47, PolledScreenShowsHeaderReadingsAndPanel) {
  ASSERT_NO_FATAL_FAILURE(StartAtMainMenu());
  ASSERT_NO_FATAL_FAILURE(EnterPolledMode());
  ASSERT_NO_FATAL_FAILURE(ExpectHeader(0, 0, 1));
  EXPECT_TEXT(43, 4, "Digital input ");
  std::string state = TextAt(t_, 57, 4, 3);
  EXPECT_TRUE(state == "on " || state == "off") << ScreenDump(t_);
  EXPECT_TEXT(7, 11, "Volts");
  EXPECT_EQ(TextAt(t_, 1, 12, 38), std::string(38, ' ')) << ScreenDump(t_);
  EXPECT_EQ(TextAt(t_, 1, 23, 80), std::string(80, ' ')) << ScreenDump(t_);
  EXPECT_FALSE(t_.cursorVisible) << "the cursor should be hidden while readings run";

  EXPECT_TEXT(40, 15, "Minimum     ");
  EXPECT_TEXT(40, 16, "Delta       ");
  EXPECT_TEXT(40, 17, "Average     ");
  EXPECT_TEXT(40, 19, "Standard deviation  ");
  EXPECT_TEXT(40, 20, "Effective Resolution  ");
  EXPECT_EQ(TextAt(t_, 40, 18, 29), std::string(29, ' ')) << ScreenDump(t_);
  for (int row : {14, 15, 16, 17}) EXPECT_TEXT(60, row, " v       ");
  EXPECT_TEXT(68, 19, " v    ");
  EXPECT_TEXT(67, 20, "   bits");
  // A read can end between two panel prints; wait for one whole print.
  EXPECT_TRUE(WaitFor(t_,
                      [](const Term& s) {
                        double maximum = ::PanelValue(s, 14), minimum = ::PanelValue(s, 15);
                        return maximum >= minimum &&
                               std::fabs(::PanelValue(s, 16) - (maximum - minimum)) < 0.00015;
                      }))
      << "Delta is not Maximum minus Minimum\n"
      << ScreenDump(t_);
  double maximum = PanelValue(14), minimum = PanelValue(15);
  EXPECT_NEAR(maximum, LevelVolts(0, 0), kLevelTolerance) << ScreenDump(t_);
  EXPECT_NEAR(minimum, LevelVolts(0, 0), kLevelTolerance) << ScreenDump(t_);
  EXPECT_TRUE(ReadingsGoOn()) << ScreenDump(t_);
  ExpectReadingsAt(0, 0);
}

TEST_F(Q47, DigitalInputStateFollowsTheBoard) {
  ASSERT_NO_FATAL_FAILURE(StartAtMainMenu());
  ASSERT_NO_FATAL_FAILURE(EnterPolledMode());
  // The simulated board's digital input changes every few seconds.
  EXPECT_TEXT(57, 4, "on ");
  EXPECT_TEXT(57, 4, "off");
}

// With slow readings (a large averaging count from the file) each step of
// the reading column can be watched.
TEST_F(Q47, PanelComesWithTheTenthReading) {
  ASSERT_TRUE(WriteFileBytes(SettingsPath(), "600\r\n10000\r\n20000\r\n0\r\n1\r\n100\r\n0\r\n"));
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ExpectMainMenu(600));
  Keys("2");
  ASSERT_TEXT(15, 1, "POLLED  MENU   Quarvendyne Model Q47");
  ASSERT_NO_FATAL_FAILURE(ExpectHeader(0, 0, 20000));
  // Follow the column until the panel shows: it must not come before the
  // tenth reading, and the column fills from the top.
  int mostWithoutPanel = 0;
  bool early = false, gap = false;
  ASSERT_TRUE(WaitFor(t_, [&](const Term& s) {
    int filled = 0;
    while (filled < 10 && IsReading(TextAt(s, 2, 13 + filled, 11))) ++filled;
    for (int row = 13 + filled; row <= 22; ++row)
      if (IsReading(TextAt(s, 2, row, 11))) gap = true;
    if (!PanelShown(s)) {
      mostWithoutPanel = std::max(mostWithoutPanel, filled);
      return false;
    }
    early = filled < 10;
    return true;
  })) << ScreenDump(t_);
  EXPECT_FALSE(early) << "the panel came before the tenth reading\n" << ScreenDump(t_);
  EXPECT_FALSE(gap) << "the column did not fill from row 13 down";
  EXPECT_GE(mostWithoutPanel, 1) << "no reading was seen before the panel";
  // The first panel comes before the first block of 40 is complete.
  EXPECT_TEXT(40, 17, "Average       0.0000 v       ");
  EXPECT_TEXT(40, 19, "Standard deviation    0.0000 v    ");
  EXPECT_TEXT(40, 20, "Effective Resolution    0.0   bits");
}

// 80000 conversions near full scale sum to more than 32 bits can hold.
TEST_F(Q47, HugeAveragingCountFromTheFileStillReadsTheLevel) {
  ASSERT_TRUE(WriteFileBytes(SettingsPath(), "600\r\n10000\r\n80000\r\n0\r\n1\r\n100\r\n59\r\n"));
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ExpectMainMenu(600));
  Keys("2");
  ASSERT_NO_FATAL_FAILURE(ExpectHeader(3, 11, 80000));
  ASSERT_TRUE(WaitFor(t_, [](const Term& s) { return IsReading(TextAt(s, 2, 13, 11)); }))
      << ScreenDump(t_);
  EXPECT_NEAR(std::atof(TextAt(t_, 2, 13, 11).c_str()), LevelVolts(3, 11), kLevelTolerance)
      << ScreenDump(t_);
}

// The sine on channel 3, sub-channel 14, slightly over full scale: from one
// frame to the next the readings sweep the whole range, and the extremes
// reach both ends of the converter.
TEST_F(Q47, SineInputSweepsTheRange) {
  ASSERT_TRUE(WriteFileBytes(SettingsPath(), "600\r\n10000\r\n1\r\n0\r\n1\r\n100\r\n62\r\n"));
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ExpectMainMenu(600));
  ASSERT_NO_FATAL_FAILURE(EnterPolledMode());
  ASSERT_NO_FATAL_FAILURE(ExpectHeader(3, 14, 1));
  double lowest = 6, highest = -6;
  EXPECT_TRUE(WaitFor(t_,
                      [&](const Term& s) {
                        for (int row = 13; row <= 22; ++row) {
                          std::string text = TextAt(s, 2, row, 11);
                          if (!IsReading(text)) continue;
                          lowest = std::min(lowest, std::atof(text.c_str()));
                          highest = std::max(highest, std::atof(text.c_str()));
                        }
                        return lowest < -4 && highest > 4 && PanelShown(s) &&
                               ::PanelValue(s, 14) > 4.99 && ::PanelValue(s, 15) < -4.99;
                      }))
      << "readings from " << lowest << " to " << highest << " V\n"
      << ScreenDump(t_);
}

// With the floating bus an empty address answers the probe, and polled mode
// shows what all ones read: one value, no noise, the digital input off.
TEST_F(Q47, FloatingBusFindsABoardAtAnEmptyAddress) {
  ASSERT_TRUE(StartProgram(t_, {Q47_SIM_PATH, "--floating-bus"}, dir_));
  ASSERT_TEXT(26, 11, "press any key to continue");
  Keys(" ");
  ASSERT_NO_FATAL_FAILURE(ExpectMainMenu(600));
  Keys("1");
  ASSERT_TEXT(1, 1, "Enter ADC (check your manual) ");
  Keys("x608\r");
  ASSERT_NO_FATAL_FAILURE(ExpectMainMenu(608));
  ASSERT_NO_FATAL_FAILURE(EnterPolledMode());
  EXPECT_TRUE(WaitFor(t_, [](const Term& s) { return ReadingsAt(s, -0.0002, 0.00001); }))
      << ScreenDump(t_);
  EXPECT_TEXT(40, 19, "Standard deviation    0.0000 v    ");
  EXPECT_TEXT(40, 20, "Effective Resolution   16.0   bits");
  EXPECT_TEXT(57, 4, "off");
}

// A generator's level on an input, given to the console on its command
// line, is what polled mode reads there.
TEST_F(Q47, TheConsoleReadsAGeneratorsLevel) {
  ASSERT_TRUE(StartProgram(t_, {Q47_SIM_PATH, "--generator", "0/0=dc:1.5V"}, dir_));
  ASSERT_TEXT(26, 11, "press any key to continue");
  Keys(" ");
  ASSERT_NO_FATAL_FAILURE(ExpectMainMenu(600));
  ASSERT_NO_FATAL_FAILURE(EnterPolledMode());
  EXPECT_TRUE(WaitFor(t_, [](const Term& s) { return ReadingsAt(s, 1.5, 0.002); }))
      << ScreenDump(t_);
}

// An averaging of 4294967295 from a hand-edited file makes one reading
// about 14 hours long; Escape must still lead back to the main menu soon:
// at the next look for a key (every 65,536 conversions, about 0.8 s), not
// one later.
// The time is the program's own processor time, which its busy readings use
// whole and which a loaded machine does not stretch.
TEST_F(Q47, EscapeLeavesAReadingOfHours) {
  ASSERT_TRUE(
      WriteFileBytes(SettingsPath(), "600\r\n10000\r\n4294967295\r\n0\r\n1\r\n100\r\n0\r\n"));
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ExpectMainMenu(600));
  Keys("2");
  ASSERT_NO_FATAL_FAILURE(ExpectHeader(0, 0, 4294967295u));
  double before = ReadCpuSeconds(t_.child.pid);
  Clock::time_point typed = Clock::now();
  Keys("\x1b");
  ASSERT_TEXT(20, 8, AddressLine(600));
  double used = ReadCpuSeconds(t_.child.pid) - before;
  double seconds = std::chrono::duration<double>(Clock::now() - typed).count();
  ASSERT_GE(before, 0.0);
  EXPECT_LT(used, 1.3) << "the main menu came " << seconds << " s after Escape";
  std::printf("Escape to the main menu: %.2f s, %.2f s of processor time\n", seconds, used);
}

struct CommandCase {
  const char* name;
  const char* command;                      // the command key
  const char* prompt;                       // what row 24 shows then
  const char* answer;                       // the keys typed at the prompt
  unsigned channel, subChannel, averaging;  // the header afterwards
};

void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << c.name;
}

class Q47Command : public Q47, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(Q47Command, ChangesTheHeader) {
  const CommandCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartAtMainMenu());
  ASSERT_NO_FATAL_FAILURE(EnterPolledMode());
  Keys(c.command);
  ASSERT_TEXT(1, 24, c.prompt);
  Keys(c.answer);
  ASSERT_NO_FATAL_FAILURE(ExpectHeader(c.channel, c.subChannel, c.averaging));
  EXPECT_TRUE(ReadingsGoOn()) << ScreenDump(t_);
  ExpectReadingsAt(c.channel, c.subChannel);
}

INSTANTIATE_TEST_SUITE_P(
    Polled, Q47Command,
    ::testing::Values(
        CommandCase{"AveragingPlusThenEnter", "A",
                    "Press + increase, - decrease averaging, Enter to continue 1     ", "+\r", 0, 0,
                    2},
        CommandCase{"LowerCaseAveragingMinusWrapsTo256", "a",
                    "Press + increase, - decrease averaging, Enter to continue 1     ", "-\r", 0, 0,
                    256},
        CommandCase{"ChannelTwo", "C", "Enter channel ", "2", 2, 0, 1},
        CommandCase{"ChannelIgnoresKeysOutOfRange", "c", "Enter channel ", "4x3", 3, 0, 1},
        CommandCase{"SubChannelFiveAfterAThrowAwayKey", "E",
                    "Enter sub channel                           ", "x5\r", 0, 5, 1},
        CommandCase{"SubChannelTwelve", "e", "Enter sub channel ", "x12\r", 0, 12, 1}),
    [](const ::testing::TestParamInfo<CommandCase>& row) { return row.param.name; });

TEST_F(Q47, KeysTypedAheadAreAllTaken) {
  ASSERT_NO_FATAL_FAILURE(StartAtMainMenu());
  ASSERT_NO_FATAL_FAILURE(EnterPolledMode());
  Keys("c2ex7\rA++\r");
  ASSERT_NO_FATAL_FAILURE(ExpectHeader(2, 7, 4));
  ExpectReadingsAt(2, 7);
}

TEST_F(Q47, ExtremesAreKeptAcrossAVisitToTheMainMenu) {
  ASSERT_NO_FATAL_FAILURE(StartAtMainMenu());
  ASSERT_NO_FATAL_FAILURE(EnterPolledMode());
  // Two inputs with different levels widen the extremes well beyond the noise.
  Keys("C");
  ASSERT_TEXT(1, 24, "Enter channel ");
  Keys("1");
  ASSERT_NO_FATAL_FAILURE(ExpectHeader(1, 0, 1));
  ASSERT_TRUE(ReadingsGoOn());
  ExpectReadingsAt(1, 0);
  ASSERT_TRUE(ReadingsGoOn());
  double maximum = PanelValue(14), minimum = PanelValue(15);
  ASSERT_NEAR(maximum - minimum, LevelVolts(1, 0) - LevelVolts(0, 0), 2 * kLevelTolerance)
      << ScreenDump(t_);

  ASSERT_TRUE(WriteEscape(t_));
  ASSERT_NO_FATAL_FAILURE(ExpectMainMenu(600));
  ASSERT_NO_FATAL_FAILURE(EnterPolledMode());
  ASSERT_NO_FATAL_FAILURE(ExpectHeader(1, 0, 1));
  EXPECT_GE(PanelValue(14), maximum) << ScreenDump(t_);
  EXPECT_LE(PanelValue(15), minimum) << ScreenDump(t_);
  EXPECT_NEAR(PanelValue(16), LevelVolts(1, 0) - LevelVolts(0, 0), 2 * kLevelTolerance)
      << ScreenDump(t_);
}

TEST_F(Q47, ArrowKeyInPolledModeRedrawsHeaderAndReadingsGoOn) {
  ASSERT_NO_FATAL_FAILURE(StartAtMainMenu());
  ASSERT_NO_FATAL_FAILURE(EnterPolledMode());
  Keys("\x1b[A");
  PumpFor(t_, Millis{300});  // well past the wait that tells Escape from a sequence
  ASSERT_TRUE(ReadingsGoOn()) << ScreenDump(t_);
  EXPECT_TEXT(15, 1, "POLLED  MENU   Quarvendyne Model Q47");
  ASSERT_NO_FATAL_FAILURE(ExpectHeader(0, 0, 1));
  EXPECT_EQ(ScreenText(t_).find("Main Menu"), std::string::npos)
      << "the arrow's ESC was taken for Escape\n"
      << ScreenDump(t_);
  Keys("C");  // the next key is not lost
  EXPECT_TEXT(1, 24, "Enter channel ");
}

// The exit dialog and the settings file.

TEST_F(Q47, SavingAtExitWritesTheDefaultsAndRestoresTheTerminal) {
  ASSERT_NO_FATAL_FAILURE(StartAtMainMenu());
  ASSERT_NO_FATAL_FAILURE(ExitWith("Y"));
  EXPECT_EQ(ScreenText(t_).find("MODEL Q47"), std::string::npos)
      << "the normal screen should not show the program's screens\n"
      << ScreenDump(t_);
  std::string saved = SavedFile();
  EXPECT_EQ(saved.size(), 237u);
  EXPECT_EQ(saved, SettingsFileText());
}

TEST_F(Q47, ExitDialogAsksAgainUntilYOrN) {
  ASSERT_NO_FATAL_FAILURE(StartAtMainMenu());
  ASSERT_TRUE(WriteEscape(t_));
  ASSERT_TEXT(1, 2, "Do you wish to save configuration (Y/N)? ");
  ASSERT_TRUE(WriteEscape(t_));
  Keys("q");
  ASSERT_TRUE(WaitQuiet(t_, Millis{200}));
  EXPECT_FALSE(CheckExited(t_)) << ScreenDump(t_);
  ASSERT_TEXT(1, 2, "Do you wish to save configuration (Y/N)? ");
  Keys("n");
  ASSERT_TRUE(WaitExit(t_)) << ScreenDump(t_);
  EXPECT_EQ(ExitStatus(t_), 0);
  EXPECT_FALSE(t_.altScreen);
  EXPECT_TRUE(t_.cursorVisible);
  EXPECT_TRUE(LineModeOn(t_));
  std::string ignored;
  EXPECT_FALSE(ReadFileBytes(SettingsPath(), ignored)) << "N must not save";
}

TEST_F(Q47, ThreeLineSettingsFileIsLoadedAndSavedBack) {
  ASSERT_TRUE(WriteFileBytes(SettingsPath(), "600\r\n2.5\r\n4\r\n"));
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ExpectMainMenu(600));
  EXPECT_EQ(ScreenText(t_).find("unable to read"), std::string::npos) << ScreenDump(t_);
  ASSERT_NO_FATAL_FAILURE(EnterPolledMode());
  ASSERT_NO_FATAL_FAILURE(ExpectHeader(0, 4, 4));
  ASSERT_TRUE(WriteEscape(t_));
  ASSERT_NO_FATAL_FAILURE(ExpectMainMenu(600));
  ASSERT_NO_FATAL_FAILURE(ExitWith("y"));
  std::string expected = "600\r\n2.500000\r\n";
  for (int line = 3; line <= 74; ++line) expected += "4\r\n";
  EXPECT_EQ(SavedFile(), expected);
}

// The CPU time (user and system, in clock ticks) the process has used.
long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::size_t after = text.rfind(')');  // the name may hold spaces
  if (after == std::string::npos) return -1;
  std::istringstream fields(text.substr(after + 2));
  std::string field;
  long user = 0, system = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) user = std::stol(field);
    if (number == 15) system = std::stol(field);
  }
  return user + system;
}

// The averaging prompt, printed again and again until a key, waits asleep:
// next to no CPU over 2 s (spinning takes about 200 ticks), and a key still
// acts at once; the readings after it go on.
TEST_F(Q47, AveragingPromptWaitsWithoutSpinning) {
  ASSERT_NO_FATAL_FAILURE(StartAtMainMenu());
  ASSERT_NO_FATAL_FAILURE(EnterPolledMode());
  Keys("A");
  ASSERT_TEXT(1, 24, "Press + increase, - decrease averaging, Enter to continue 1     ");
  long before = CpuTicks(t_.child.pid);
  PumpFor(t_, Millis{2000});
  long used = CpuTicks(t_.child.pid) - before;
  EXPECT_GE(before, 0);
  EXPECT_LE(used, 20) << "clock ticks used at the prompt in 2 s";
  Keys("+");
  ASSERT_TEXT(59, 24, "2     ");
  Keys("\r");
  ASSERT_NO_FATAL_FAILURE(ExpectHeader(0, 0, 2));
  ASSERT_TRUE(ReadingsGoOn()) << ScreenDump(t_);
}

TEST_F(Q47, SettingsChangedInPolledModeAreSaved) {
  ASSERT_NO_FATAL_FAILURE(StartAtMainMenu());
  ASSERT_NO_FATAL_FAILURE(EnterPolledMode());
  Keys("C");
  ASSERT_TEXT(1, 24, "Enter channel ");
  Keys("3");
  ASSERT_NO_FATAL_FAILURE(ExpectHeader(3, 0, 1));
  Keys("E");
  ASSERT_TEXT(1, 24, "Enter sub channel ");
  Keys("x9\r");
  ASSERT_NO_FATAL_FAILURE(ExpectHeader(3, 9, 1));
  Keys("A");
  ASSERT_TEXT(1, 24, "Press + increase, - decrease averaging, Enter to continue 1     ");
  Keys("+");
  ASSERT_TEXT(59, 24, "2     ");
  Keys("+");
  ASSERT_TEXT(59, 24, "4     ");
  ASSERT_TRUE(WriteEscape(t_));  // Escape ends the selection, keeping 4
  ASSERT_NO_FATAL_FAILURE(ExpectHeader(3, 9, 4));
  ASSERT_TRUE(WriteEscape(t_));
  ASSERT_NO_FATAL_FAILURE(ExpectMainMenu(600));
  ASSERT_NO_FATAL_FAILURE(ExitWith("Y"));
  EXPECT_EQ(SavedFile(), SettingsFileText(600, 4, 57));  // channel 3, sub-channel 9
}

TEST_F(Q47, ClosedTerminalEndsTheProgram) {
  ASSERT_NO_FATAL_FAILURE(StartAtMainMenu());
  ASSERT_NO_FATAL_FAILURE(EnterPolledMode());
  HangUp(t_);
  ASSERT_TRUE(WaitExit(t_)) << "q47-sim still runs after its terminal was closed";
  EXPECT_TRUE(ExitStatus(t_) == 0 || EndingSignal(t_) == SIGHUP)
      << "wait status " << t_.child.waitStatus;
}

// Started where no shell can stop it (the harness makes the program a
// session leader, as "ssh host q47" does), Ctrl-Z cannot stop it: the
// program must take its terminal again and go on.
TEST_F(Q47, CtrlZWithoutJobControlKeepsTheScreen) {
  ASSERT_NO_FATAL_FAILURE(StartAtMainMenu());
  ASSERT_NO_FATAL_FAILURE(EnterPolledMode());
  Keys("\x1a");
  PumpFor(t_, Millis{300});
  ASSERT_TRUE(ReadingsGoOn()) << ScreenDump(t_);
  EXPECT_TRUE(t_.altScreen) << ScreenDump(t_);
  EXPECT_FALSE(LineModeOn(t_)) << "the terminal was left in line mode";
  ASSERT_NO_FATAL_FAILURE(ExpectHeader(0, 0, 1));
  Keys("C");
  ASSERT_TEXT(1, 24, "Enter channel ");
  Keys("1");
  ASSERT_NO_FATAL_FAILURE(ExpectHeader(1, 0, 1));
}

// Started by a shell with a standard descriptor closed or unwritable, the
// rest on the terminal: the program ends at once, as with that descriptor
// on a file that takes no input or output, and the terminal is left in line
// mode; it neither runs blind nor keeps the terminal raw.
struct DescriptorCase {
  const char* name;
  const char* redirection;  // for the shell's exec
  int status;               // -1: not checked
};

void PrintTo(const DescriptorCase& c, std::ostream* os) {
  *os << c.name;
}

class Q47Descriptor : public Q47, public ::testing::WithParamInterface<DescriptorCase> {};

TEST_P(Q47Descriptor, EndsAtOnceWithTheTerminalInLineMode) {
  const DescriptorCase& c = GetParam();
  std::string command = std::string("exec \"$0\" ") + c.redirection;
  ASSERT_TRUE(StartProgram(t_, {"/bin/sh", "-c", command, Q47_SIM_PATH}, dir_));
  ASSERT_TRUE(WaitExit(t_)) << "still runs\n" << ScreenDump(t_);
  if (c.status >= 0) {
    EXPECT_EQ(ExitStatus(t_), c.status) << "wait status " << t_.child.waitStatus;
  }
  EXPECT_EQ(EndingSignal(t_), 0);
  EXPECT_TRUE(LineModeOn(t_)) << "the terminal is left in raw mode";
  EXPECT_FALSE(t_.altScreen) << ScreenDump(t_);
}

INSTANTIATE_TEST_SUITE_P(
    Start, Q47Descriptor,
    ::testing::Values(
        // As with </dev/null: the input ends at the first key wait.
        DescriptorCase{"InputClosed", "<&-", 0}, DescriptorCase{"InputWriteOnly", "0>/dev/null", 0},
        // The screen cannot be written: status 1.
        DescriptorCase{"OutputClosed", ">&-", 1}, DescriptorCase{"OutputFull", ">/dev/full", 1},
        DescriptorCase{"InputAndOutputClosed", "<&- >&-", 1}),
    [](const ::testing::TestParamInfo<DescriptorCase>& row) { return row.param.name; });

// Leaving by a signal: the terminal is given back all the same, and nothing
// is saved.

struct SignalCase {
  const char* name;
  const char* key;  // typed, or null
  int signal;       // sent when no key is typed; the signal that ends the program
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.name;
}

class Q47Signal : public Q47, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(Q47Signal, InPolledModeGivesTheTerminalBack) {
  const SignalCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartAtMainMenu());
  ASSERT_NO_FATAL_FAILURE(EnterPolledMode());
  if (c.key != nullptr)
    Keys(c.key);
  else
    ASSERT_TRUE(SendSignal(t_, c.signal));
  ASSERT_TRUE(WaitExit(t_)) << ScreenDump(t_);
  EXPECT_EQ(EndingSignal(t_), c.signal);
  EXPECT_FALSE(t_.altScreen) << ScreenDump(t_);
  EXPECT_TRUE(t_.cursorVisible) << ScreenDump(t_);
  EXPECT_TRUE(LineModeOn(t_)) << "the terminal is left in raw mode";
  std::string ignored;
  EXPECT_FALSE(ReadFileBytes(SettingsPath(), ignored)) << "nothing is saved on a signal";
}

INSTANTIATE_TEST_SUITE_P(Polled, Q47Signal,
                         ::testing::Values(SignalCase{"CtrlC", "\x03", SIGINT},
                                           SignalCase{"Terminate", nullptr, SIGTERM},
                                           SignalCase{"HangUp", nullptr, SIGHUP}),
                         [](const ::testing::TestParamInfo<SignalCase>& row) {
                           return row.param.name;
                         });

}  // namespace
