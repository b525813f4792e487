/*
 * Drives the screens through a scripted keyboard and fake ports, then checks the text at its row
 * and column, the settings and the port accesses. Keys and screen shots are queued in order before
 * the screen under test is called, so a shot records what stands there when the script reaches it.
 * The console, the ports and `settings` are shared by all the tests, so the fixture starts them
 * over each time. Tests that go through RunMenu end by the exit dialog.
 */
#include "app/app.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "board/board.h"
#include "board/fake_ports.h"
#include "config/settings.h"
#include "console/console.h"
#include "console/fake_console.h"
#include "testing/temp_dir.h"

namespace {

// The value that stands at a fake board's base port, so the first status read already finds the
// board ready and the probe needs one.
constexpr uint8_t kReady = 0x02;
// The number of 8-bit reads of the base port after which a probe without a board gives up.
constexpr int kStatusPolls = 512;

// Each test runs in an empty directory of its own, so no settings file is
// found unless the test writes one. The board answers only where a test puts
// one.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("q47-app-");
    ASSERT_FALSE(dir_.empty());
    // The settings file is looked up by a relative name, so this directory decides whether one is
    // found.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    FakeConsoleReset();
    FakePortsReset();
    settings = Settings{};
    settings.adc = 600;
    settings.averaging = 1;
  }
  void TearDown() override {
    // Leaves the directory before it is removed, so the process does not keep a deleted working
    // directory.
    ASSERT_EQ(chdir("/"), 0);
    RemoveTempDir(dir_);
  }
  static void BoardAt(uint16_t base) { FakePortStanding(base, kReady); }
  static bool FileSaved() {
    struct stat st;
    return stat("Q47ewin.cfg", &st) == 0;
  }
  // Runs the main menu on the scripted keys, then leaves through the exit
  // dialog without saving.
  void RunMenu(const char* keys) {
    FakeType(keys);
    // Escape leaves the menu and n answers the exit dialog. Keys a test queued before calling
    // RunMenu come ahead of `keys`.
    FakeType("\x1bn");
    MainMenu(line_);
    // A key left over would mean that a screen ended sooner than the script expects.
    EXPECT_TRUE(FakeKeysUsed());
    EXPECT_EQ(fakeCounts.closed, 1);
  }

  char line_[kLineBufferSize] = {};
  std::string dir_;
};

class StartUpScreen : public AppTest {};

TEST_F(StartUpScreen, NoSettingsFileWarnsThenTheMenuShowsTheDefaults) {
  // The first shot is the warning waiting for its key; q dismisses it, and the second shot is the
  // menu.
  FakeShot();
  FakeType("q");
  FakeShot();
  FakeType("\x1bn");
  EXPECT_EQ(RunQ47(), 0);
  ASSERT_EQ(fakeShotCount, 2);
  EXPECT_EQ(ShotText(0, 24, 10, 31), "unable to read Q47EWIN.CFG file");
  EXPECT_EQ(ShotText(0, 26, 11, 25), "press any key to continue");
  EXPECT_EQ(ShotText(1, 20, 8, 23), "1) ADC              600");
  EXPECT_EQ(fakeCounts.maximized, 1);
  EXPECT_EQ(fakeCounts.closed, 1);
  EXPECT_FALSE(FileSaved());
}

TEST_F(StartUpScreen, RefusedPortsAreExplainedBeforeTheSettingsWarning) {
  // Two lines take rows 9 and 10 and the prompt row 12. The first space ends this screen and the
  // second the settings warning.
  fakePortsRefusal = "The board's I/O ports were refused.\nRun as root.";
  FakeShot();
  FakeType(" ");
  FakeShot();
  FakeType(" \x1bn");
  RunQ47();
  ASSERT_EQ(fakeShotCount, 2);
  EXPECT_EQ(ShotText(0, 1, 9, 35), "The board's I/O ports were refused.");
  EXPECT_EQ(ShotText(0, 1, 10, 12), "Run as root.");
  EXPECT_EQ(ShotText(0, 1, 12, 25), "press any key to continue");
  EXPECT_EQ(ShotText(1, 24, 10, 31), "unable to read Q47EWIN.CFG file");
}

class MainMenuScreen : public AppTest {};

TEST_F(MainMenuScreen, EveryTextAtItsPosition) {
  // The largest 32-bit value, ten digits, which would show as -1 if it were printed signed.
  settings.adc = 4294967295u;
  FakeShot();
  RunMenu("");
  ASSERT_EQ(fakeShotCount, 1);
  EXPECT_EQ(ShotText(0, 27, 4, 9), "MODEL Q47");
  EXPECT_EQ(ShotText(0, 27, 6, 9), "Main Menu");
  EXPECT_EQ(ShotText(0, 20, 8, 30), "1) ADC              4294967295");
  EXPECT_EQ(ShotText(0, 20, 10, 24), "2) Polled Mode Operation");
  EXPECT_EQ(ShotText(0, 18, 14, 17), "Esc) Exit program");
}

TEST_F(MainMenuScreen, OtherKeysAndSpecialKeysOnlyRedrawTheMenu) {
  FakeType("x3");
  FakeKey(0);
  FakeKey(kKeyUp);  // a key without a character
  RunMenu("");
  // The arrow counts as two keys here: x, 3, 0 and kKeyUp each bring one more menu after the
  // first.
  EXPECT_EQ(fakeCounts.clears, 6);  // five menus, then the exit dialog
  EXPECT_EQ(fakeTraceLength, 0);
}

TEST_F(MainMenuScreen, PolledEntryWithoutABoardShowsNotFound) {
  FakeType("2");
  FakeShot();
  RunMenu("\x1b");  // any key, Escape too, goes back to the menu
  ASSERT_EQ(fakeShotCount, 1);
  EXPECT_EQ(ShotText(0, 1, 2, 30), "Model Q47 not found at ADC 600");
  EXPECT_EQ(ShotText(0, 1, 3, 25), "press any key to continue");
  EXPECT_EQ(FakeCount(600, 8, false), kStatusPolls);
}

class AddressDialogScreen : public AppTest {};

// One address entry: the address before it, the keys typed, and the address and screen texts that
// must result.
struct AddressCase {
  const char* name;
  uint32_t adcBefore;
  const char* keys;  // the first is lost to the dialog's key wait
  uint32_t adcAfter;
  const char* echoed;   // row 1 from column 31
  const char* message;  // row 3
  const char* prompt;   // row 4
};

// In FirstKeyLost the 6 goes to the key wait, so the line is 08 and parses as 8. In
// BlanksAndTrailingText leading blanks are skipped and the number ends at the next space, giving
// 616. In NegativeWrapsRound -1 becomes 2^32 - 1 and is then refused as an address.
const AddressCase kAddressCases[] = {
    {"NotAllowed", 600, "x548\r", 548, "548", "548 is not a valid ADC address ",
     "press ENTER to try again"},
    {"FirstKeyLost", 600, "608\r", 8, "08", "8 is not a valid ADC address ",
     "press ENTER to try again"},
    {"NoBoardThere", 600, "x608\r", 608, "608", "Model Q47 not found at ADC 608",
     "press ENTER to try again, ESC to quit"},
    {"EmptyLineKeepsTheAddress", 548, "x\r", 548, "", "548 is not a valid ADC address ",
     "press ENTER to try again"},
    {"TextKeepsTheAddress", 548, "xabc\r", 548, "abc", "548 is not a valid ADC address ",
     "press ENTER to try again"},
    {"EscapeAsFirstKeyStillReadsTheLine", 600,
     "\x1b"
     "556\r",
     556, "556", "556 is not a valid ADC address ", "press ENTER to try again"},
    {"BlanksAndTrailingText", 600, "x  616 v\r", 616, "  616 v", "Model Q47 not found at ADC 616",
     "press ENTER to try again, ESC to quit"},
    {"NegativeWrapsRound", 600, "x-1\r", 4294967295u, "-1",
     "4294967295 is not a valid ADC address ", "press ENTER to try again"},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const AddressCase& c, std::ostream* os) {
  *os << c.name;
}

class AddressDialogCases : public AddressDialogScreen,
                           public ::testing::WithParamInterface<AddressCase> {};

TEST_P(AddressDialogCases, MessageOneBlankRowBelowTheEchoedLine) {
  const AddressCase& c = GetParam();
  settings.adc = c.adcBefore;
  // No case ends at 600, so none reaches this board, and each one stops at a message that the shot
  // can record.
  BoardAt(600);
  FakeType(c.keys);
  FakeShot();
  FakeType("\x1b");
  AddressDialog(line_);
  ASSERT_EQ(fakeShotCount, 1);
  EXPECT_EQ(settings.adc, c.adcAfter);
  EXPECT_EQ(ShotText(0, 1, 1, 30), "Enter ADC (check your manual) ");
  // Compared padded with blanks through column 80, so a stray character after the echo, or the
  // lost first key being shown, fails the test.
  EXPECT_EQ(ShotText(0, 31, 1, 50),
            std::string(c.echoed) + std::string(50 - strlen(c.echoed), ' '));
  // The message starts with a line break, which leaves row 2 blank below the entry.
  EXPECT_EQ(ShotText(0, 1, 2, kScreenColumns), std::string(kScreenColumns, ' '));
  EXPECT_EQ(ShotText(0, 1, 3, static_cast<int>(strlen(c.message))), c.message);
  EXPECT_EQ(ShotText(0, 1, 4, static_cast<int>(strlen(c.prompt))), c.prompt);
}

// The case name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Entries, AddressDialogCases, ::testing::ValuesIn(kAddressCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(AddressDialogScreen, AnArrowAsTheLostKeyIsGoneWhole) {
  FakeKey(0);
  FakeKey(kKeyUp);  // its second code is not part of the line
  FakeType("608\r");
  FakeShot();
  FakeType("\x1b");
  AddressDialog(line_);
  EXPECT_EQ(settings.adc, 608u);
  ASSERT_EQ(fakeShotCount, 1);
  EXPECT_EQ(ShotText(0, 31, 1, 4), "608 ");
  EXPECT_EQ(ShotText(0, 1, 3, 30), "Model Q47 not found at ADC 608");
}

TEST_F(AddressDialogScreen, ABoardThatAnswersEndsTheDialog) {
  BoardAt(608);
  // 1 opens the dialog and x is the lost key. The shot is the redrawn menu, since a board that
  // answers ends the dialog without a key wait.
  FakeType("1x608\r");
  FakeShot();
  RunMenu("");
  EXPECT_EQ(settings.adc, 608u);
  EXPECT_EQ(ShotText(0, 20, 8, 23), "1) ADC              608");
  // The probe: one 32-bit write of the control code, a read at base+2, one status read.
  ASSERT_EQ(fakeTraceLength, 3);
  EXPECT_EQ(fakeTrace[0], (PortAccess{608, 32, true, 0}));
}

TEST_F(AddressDialogScreen, AnyKeyButEscapeAsksAgain) {
  BoardAt(600);
  FakeType("x548\r");
  FakeType("q");  // not Enter, still a retry
  FakeType("x600\r");
  AddressDialog(line_);
  EXPECT_EQ(settings.adc, 600u);
  EXPECT_TRUE(FakeKeysUsed());
  // Each address prompt clears the screen once, so two clears are the refused entry and its retry.
  EXPECT_EQ(fakeCounts.clears, 2);
}

TEST_F(AddressDialogScreen, RejectedAddressStaysForTheMenuThePollAndTheSave) {
  FakeType("1x548\r\x1b");  // rejected, Escape to the menu
  FakeShot();
  FakeType("2");  // item 2 probes 548: not allowed, so no port is touched
  FakeShot();
  FakeType(" ");
  RunMenu("");
  ASSERT_EQ(fakeShotCount, 2);
  EXPECT_EQ(ShotText(0, 20, 8, 23), "1) ADC              548");
  EXPECT_EQ(ShotText(1, 1, 2, 30), "Model Q47 not found at ADC 548");
  EXPECT_EQ(fakeTraceLength, 0);
}

class ExitDialogScreen : public AppTest {};

TEST_F(ExitDialogScreen, OnlyYesAndNoAnswer) {
  FakeShot();
  FakeType(
      "\x1b"
      "q\r");
  FakeKey(0);
  FakeKey(21);  // Alt-Y's second code is no answer either
  FakeType("N");
  ExitDialog();
  ASSERT_EQ(fakeShotCount, 1);
  EXPECT_EQ(ShotText(0, 1, 2, 41), "Do you wish to save configuration (Y/N)? ");
  // Escape, q, Enter, 0 and 21 each make the question appear again; with the first one that is
  // six.
  EXPECT_EQ(fakeCounts.clears, 6);
  EXPECT_EQ(fakeCounts.closed, 1);
  EXPECT_FALSE(FileSaved());
}

TEST_F(ExitDialogScreen, YesSavesTheSettings) {
  for (const char* key : {"y", "Y"}) {
    // The file and the counts from the first pass must go, or the second key would pass on what y
    // left behind and `closed` would reach 2.
    unlink("Q47ewin.cfg");
    FakeConsoleReset();
    FakeType(key);
    ExitDialog();
    EXPECT_TRUE(FileSaved()) << key;
    EXPECT_EQ(fakeCounts.closed, 1);
  }
}

}  // namespace
