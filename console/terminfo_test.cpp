#include "console/terminfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testing/sync_terminfo.h"
#include "testing/temp_dir.h"

namespace {

// Where `usable` is false the four sequences are not compared, and `term` must not be null,
// because the test builds a std::string from it.
struct TermCase {
  const char* name;
  const char* term;  // null: TERM unset
  bool usable;
  const char* move;  // to column 10, row 5
  const char* clear;
  const char* hide;
  const char* enter;
};

const TermCase kTermCases[] = {
    {"UnsetGetsTheVt100Defaults", nullptr, true, "\x1b[5;10H", "\x1b[H\x1b[2J", "\x1b[?25l",
     "\x1b[?1049h"},
    {"UnknownGetsTheVt100Defaults", "q47-no-such-terminal", true, "\x1b[5;10H", "\x1b[H\x1b[2J",
     "\x1b[?25l", "\x1b[?1049h"},
    {"XtermFromTheDatabase", "xterm", true, "\x1b[5;10H", "\x1b[H\x1b[2J", "\x1b[?25l",
     "\x1b[?1049h\x1b[22;0;0t"},
    {"LinuxHidesTheCursorItsOwnWay", "linux", true, "\x1b[5;10H", "\x1b[H\x1b[J",
     "\x1b[?25l\x1b[?1c", ""},
    // vt100's entry pads its moves and clear ("$<5>"), and has neither
    // cursor hiding nor an alternate screen.
    {"Vt100WithoutPaddingOrAlternateScreen", "vt100", true, "\x1b[5;10H", "\x1b[H\x1b[J", "", ""},
    {"DumbCannotAddressTheCursor", "dumb", false, "", "", "", ""},
    // Printing terminals, whose entries the library refuses to set up (the
    // entries come with Debian's ncurses-term).
    {"TeletypeIsRefused", "tty33", false, "", "", "", ""},
    {"LinePrinterIsRefused", "lpr", false, "", "", "", ""},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name as the parameter.
void PrintTo(const TermCase& c, std::ostream* os) {
  *os << c.name;
}

class TerminfoTest : public testing::TestWithParam<TermCase> {};

TEST_P(TerminfoTest, SequencesForTerm) {
  const TermCase& c = GetParam();
  // The environment belongs to the whole process, so a null row has to remove what an earlier case
  // may have set.
  if (c.term) {
    setenv("TERM", c.term, 1);
  } else {
    unsetenv("TERM");
  }
  Capabilities caps;
  char problem[256] = "";
  ASSERT_EQ(LoadCapabilities(caps, problem, sizeof problem), c.usable);
  if (!c.usable) {
    std::string named = "\"" + std::string(c.term) + "\" cannot move its cursor";
    EXPECT_NE(std::string(problem).find(named), std::string::npos) << problem;
    return;
  }
  char move[kCapabilityLength];
  // Column goes in first but the sequence puts the row first: (10, 5) gives "\x1b[5;10H", length
  // 7.
  std::size_t length = CursorMove(caps, 10, 5, move, sizeof move);
  EXPECT_EQ(std::string(move, length), c.move);
  EXPECT_STREQ(caps.clear, c.clear);
  EXPECT_STREQ(caps.hideCursor, c.hide);
  EXPECT_STREQ(caps.enterScreen, c.enter);
}

INSTANTIATE_TEST_SUITE_P(Terms, TerminfoTest, testing::ValuesIn(kTermCases),
                         [](const testing::TestParamInfo<TermCase>& row) {
                           // GoogleTest needs these names unique, and made of letters and digits.
                           return std::string(row.param.name);
                         });

// Colours only where the entry has 8 or more and NO_COLOR is unset or
// empty; otherwise no colour sequence at all.
TEST(TerminfoColours, WhereTheTerminalHasThemAndNoColorIsNotSet) {
  struct Case {
    const char* term;
    const char* noColor;  // null: unset
    const char* red;
    const char* back;
  } cases[] = {
      {"xterm", nullptr, "\x1b[31m", "\x1b[39;49m"},
      {"xterm-256color", "", "\x1b[31m", "\x1b[39;49m"},
      {"xterm", "1", "", ""},
      {"vt100", nullptr, "", ""},
      {"q47-no-such-terminal", nullptr, "", ""},
  };
  for (const Case& c : cases) {
    setenv("TERM", c.term, 1);
    if (c.noColor) {
      setenv("NO_COLOR", c.noColor, 1);
    } else {
      unsetenv("NO_COLOR");
    }
    Capabilities caps;
    char problem[256] = "";
    ASSERT_TRUE(LoadCapabilities(caps, problem, sizeof problem)) << c.term;
    EXPECT_EQ(caps.hasColour, c.red[0] != '\0') << c.term;
    EXPECT_STREQ(caps.colour[1], c.red) << c.term;
    EXPECT_STREQ(caps.colour[0], c.back) << c.term;
    if (caps.hasColour) {
      EXPECT_STREQ(caps.colour[6], "\x1b[36m") << c.term;
    }
  }
  unsetenv("NO_COLOR");
}

// Synchronised output from an entry's Sync (testing/sync_terminfo.h), none
// without it; a mode may be asked about in any entry but the Linux console's.
TEST(TerminfoSync, FromTheEntrysSyncCapability) {
  std::string dir = CompileSyncTerminfo();
  ASSERT_NE(dir, "");
  setenv("TERMINFO", dir.c_str(), 1);
  struct Case {
    const char* term;
    const char* begin;
    const char* end;
    bool asksModes;
  } cases[] = {
      {kSyncTerm, "\x1b[?2026h", "\x1b[?2026l", true},
      {"xterm", "", "", true},
      {"linux", "", "", false},
      {"q47-no-such-terminal", "", "", false},
  };
  for (const Case& c : cases) {
    setenv("TERM", c.term, 1);
    Capabilities caps;
    char problem[256] = "";
    ASSERT_TRUE(LoadCapabilities(caps, problem, sizeof problem)) << c.term;
    EXPECT_STREQ(caps.beginSync, c.begin) << c.term;
    EXPECT_STREQ(caps.endSync, c.end) << c.term;
    EXPECT_EQ(caps.asksModes, c.asksModes) << c.term;
  }
  unsetenv("TERMINFO");
  RemoveTempDir(dir);
}

}  // namespace
