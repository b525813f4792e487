// The harness itself, on small shell programs: what they write shows on the
// emulated screen where a terminal would show it, keys reach them, and their
// end is seen.
#include "e2e/harness.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "testing/temp_dir.h"

namespace {

// Gives each test its own directory and a single Term. TearDown stops the program before removing
// the directory it works in.
class HarnessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("q47-harness-");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    StopProgram(t_);
    RemoveTempDir(dir_);
  }
  // A failed ASSERT here leaves only Run, not the calling test.
  void Run(const std::string& script, const std::vector<std::string>& env = {}) {
    ASSERT_TRUE(StartProgram(t_, {"/bin/sh", "-c", script}, dir_, 24, 80, env));
  }
  Term t_;
  std::string dir_;
};

TEST_F(HarnessTest, TextLandsAtItsPositionAndTheCursorAfterIt) {
  Run("printf '\\033[2J\\033[5;10Hhello\\033[24;1Hbottom'; sleep 5");
  // "bottom" is written last, so once it shows, "hello" is on the screen as well.
  ASSERT_TRUE(WaitForText(t_, 1, 24, "bottom")) << ScreenDump(t_);
  EXPECT_EQ(TextAt(t_, 10, 5, 5), "hello") << ScreenDump(t_);
  EXPECT_EQ(CellText(t_, 9, 5), " ");
  // Six letters from column 1 fill columns 1 to 6 and leave the cursor at 7.
  EXPECT_EQ(CursorColumn(t_), 7);
  EXPECT_EQ(CursorRow(t_), 24);
  EXPECT_EQ(RowText(t_, 5).size(), 80u);
}

TEST_F(HarnessTest, AlternateScreenAndCursorVisibilityAreFollowed) {
  // `read x` holds the program on the alternate screen until the test has checked the flags and
  // sends Enter.
  Run("printf 'normal\\033[?1049h\\033[?25l\\033[Halt'; read x; printf '\\033[?25h\\033[?1049l'; "
      "sleep 5");
  ASSERT_TRUE(WaitForText(t_, 1, 1, "alt")) << ScreenDump(t_);
  EXPECT_TRUE(t_.altScreen);
  EXPECT_FALSE(t_.cursorVisible);
  ASSERT_TRUE(WriteKeys(t_, "\r"));
  ASSERT_TRUE(WaitFor(t_, [](const Term& s) { return !s.altScreen && s.cursorVisible; }))
      << ScreenDump(t_);
  EXPECT_EQ(TextAt(t_, 1, 1, 6), "normal") << ScreenDump(t_);
}

TEST_F(HarnessTest, KeysReachTheProgram) {
  Run("read line; printf 'got:%s.' \"$line\"; sleep 5");
  ASSERT_TRUE(WriteKeys(t_, "abc\r"));
  // The terminal may echo the keys first, so the answer has no fixed row.
  EXPECT_TRUE(WaitForTextAnywhere(t_, "got:abc.")) << ScreenDump(t_);
}

TEST_F(HarnessTest, ChildGetsItsDirectoryTermAndSize) {
  Run("printf '%s|%s|%s|' \"$(pwd)\" \"$TERM\" \"$(stty size)\"; sleep 5");
  // Must fit on one 80-column row to be found: the part after the directory takes 22 cells, which
  // leaves 58 for the path.
  std::string expected = dir_ + "|xterm-256color|24 80|";
  EXPECT_TRUE(WaitForTextAnywhere(t_, expected)) << ScreenDump(t_);
}

TEST_F(HarnessTest, TerminalQueriesAreAnswered) {
  // Raw mode lets dd read a reply that has no newline, and -echo keeps it off the screen. With the
  // cursor at home the reply is ESC [ 1 ; 1 R, exactly the six bytes dd takes.
  Run("stty raw -echo; printf '\\033[6n'; dd bs=1 count=6 2>/dev/null | od -An -tx1; sleep 5");
  EXPECT_TRUE(WaitForTextAnywhere(t_, "1b 5b 31 3b 31 52")) << ScreenDump(t_);
}

TEST_F(HarnessTest, GivenVariablesReplaceTheirNamesakes) {
  setenv("Q47_HARNESS_PROBE", "from-parent", 1);
  Run("printf '%s|%s|%s|' \"$TERM\" \"$Q47_HARNESS_PROBE\" \"$Q47_HARNESS_NEW\"; sleep 5",
      {"TERM=dumb", "Q47_HARNESS_PROBE=given", "Q47_HARNESS_NEW=new"});
  // The child already has its own environment, so this no longer affects it.
  unsetenv("Q47_HARNESS_PROBE");
  EXPECT_TRUE(WaitForTextAnywhere(t_, "dumb|given|new|")) << ScreenDump(t_);
}

TEST_F(HarnessTest, HeldRepliesWaitForTheCaller) {
  Run("stty raw -echo; printf '\\033[6n'; dd bs=1 count=6 2>/dev/null | od -An -tx1; sleep 5");
  // Set after Run, because StartProgram resets the Term. The query cannot have been answered yet,
  // as nothing has been pumped.
  t_.holdReplies = true;
  ASSERT_TRUE(WaitFor(t_, [](const Term& s) { return !s.replies.empty(); }));
  EXPECT_EQ(t_.replies, "\x1b[1;1R");
  // od prints nothing until dd has its six bytes, so a "1b" here would mean that the reply had
  // reached the program.
  EXPECT_FALSE(WaitForTextAnywhere(t_, "1b", Millis{200})) << ScreenDump(t_);
  ASSERT_TRUE(WriteKeys(t_, t_.replies));
  EXPECT_TRUE(WaitForTextAnywhere(t_, "1b 5b 31 3b 31 52")) << ScreenDump(t_);
}

TEST_F(HarnessTest, ExitStatusAndAllOutputAreTaken) {
  Run("printf 'last words'; exit 3");
  ASSERT_TRUE(WaitExit(t_));
  EXPECT_EQ(ExitStatus(t_), 3);
  // No wait is needed: WaitExit returns true only once the output has ended.
  EXPECT_EQ(TextAt(t_, 1, 1, 10), "last words");
}

TEST_F(HarnessTest, FailedExecShowsAsStatus127) {
  // The start succeeds because exec fails in the child, after the fork.
  ASSERT_TRUE(StartProgram(t_, {dir_ + "/no-such-program"}, dir_));
  ASSERT_TRUE(WaitExit(t_));
  EXPECT_EQ(ExitStatus(t_), 127);
}

TEST_F(HarnessTest, SignalsReachTheProgram) {
  // The shell runs a trap only after its foreground command ends, hence the short sleeps. "ready"
  // comes after the trap is set, so the signal cannot arrive too early.
  Run("trap 'exit 7' TERM; printf ready; while :; do sleep 0.05; done");
  ASSERT_TRUE(WaitForText(t_, 1, 1, "ready"));
  ASSERT_TRUE(SendSignal(t_, SIGTERM));
  ASSERT_TRUE(WaitExit(t_));
  EXPECT_EQ(ExitStatus(t_), 7);
}

TEST_F(HarnessTest, QuietAndDeadlinesAreKept) {
  Run("printf once; sleep 5");
  EXPECT_TRUE(WaitQuiet(t_, Millis{200}));
  EXPECT_FALSE(WaitForText(t_, 1, 2, "never", Millis{200}));
  // Required before the second Run, which resets the Term.
  StopProgram(t_);
  Run("while :; do printf x; done");
  EXPECT_FALSE(WaitQuiet(t_, Millis{300}, Millis{600}));
}

TEST_F(HarnessTest, LineModeIsSeen) {
  // "raw" is printed after stty has run, so seeing it proves that the mode has changed.
  Run("printf cooked; read x; stty raw -echo; printf raw; sleep 5");
  ASSERT_TRUE(WaitForText(t_, 1, 1, "cooked"));
  EXPECT_TRUE(LineModeOn(t_));
  ASSERT_TRUE(WriteKeys(t_, "\r"));
  ASSERT_TRUE(WaitForTextAnywhere(t_, "raw")) << ScreenDump(t_);
  EXPECT_FALSE(LineModeOn(t_));
}

TEST_F(HarnessTest, ResizeReachesTheChildAndTheEmulator) {
  // stty prints rows before columns, the order in which Resize takes them.
  Run("trap 'printf \"[%s]\" \"$(stty size)\"' WINCH; printf ready; while :; do sleep 0.05; done");
  ASSERT_TRUE(WaitForText(t_, 1, 1, "ready"));
  ASSERT_TRUE(Resize(t_, 30, 100));
  EXPECT_TRUE(WaitForTextAnywhere(t_, "[30 100]")) << ScreenDump(t_);
  // Row 30 did not exist at the starting size, and the length follows the new column count.
  EXPECT_EQ(RowText(t_, 30).size(), 100u);
}

TEST_F(HarnessTest, FedBytesChangeOnlyTheEmulator) {
  Run("printf ready; sleep 5");
  ASSERT_TRUE(WaitForText(t_, 1, 1, "ready"));
  // The program is asleep and redraws nothing, and the bytes are parsed before the call returns,
  // so the check needs no wait.
  FeedEmulator(t_, "\x1b[2J");
  EXPECT_EQ(TextAt(t_, 1, 1, 5), "     ");
}

TEST_F(HarnessTest, MemoryUseIsRead) {
  Run("printf ready; sleep 5");
  ASSERT_TRUE(WaitForText(t_, 1, 1, "ready"));
  MemoryUse use = ReadMemoryUse(t_);
  EXPECT_GT(use.rssKb, 0);
  // The high-water mark is the peak of the resident size, so it cannot be below the current value.
  EXPECT_GE(use.hwmKb, use.rssKb);
}

}  // namespace
