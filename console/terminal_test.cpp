// The terminal console in a pseudo-terminal: a child runs console calls on
// the terminal's slave side, the test types on the master side and reads
// what the child shows there, rendered by a small terminal of its own. That
// terminal answers device status requests, as real ones do, unless a test
// says otherwise.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/window.h"
#include "posix/clock.h"
#include "testing/pty_console_fixture.h"
#include "testing/sync_terminfo.h"
#include "testing/temp_dir.h"

namespace {

// The line a child got from ReadLine, its line end written as "\n".
const char* Escaped(const char* text) {
  static char shown[2 * kLineBufferSize];
  std::size_t length = 0;
  for (; *text; ++text) {
    if (*text == '\n') {
      shown[length++] = '\\';
      shown[length++] = 'n';
    } else {
      shown[length++] = *text;
    }
  }
  shown[length] = '\0';
  return shown;
}

// The window as a terminal shows it after `bytes`: the cells, and where the
// cursor is. Cursor moves, erases and text are followed (past the last
// column the cursor waits there, as xterm's does); other sequences change
// nothing here. Line ends scroll at the window's last row.
constexpr int kMaxRows = 32;
struct Shown {
  std::string rows[kMaxRows];
  int height = 24;
  int column = 1;
  int row = 1;
};

void NextLine(Shown& shown) {
  if (shown.row < shown.height) {
    ++shown.row;
    return;
  }
  for (int r = 0; r + 1 < shown.height; ++r) shown.rows[r] = shown.rows[r + 1];
  shown.rows[shown.height - 1] = std::string(80, ' ');
}

void Erase(Shown& shown, int mode) {
  int from = mode == 2 ? 0 : shown.row - 1;
  for (int r = from; r < shown.height; ++r) {
    std::size_t start = r == shown.row - 1 && mode == 0 ? shown.column - 1 : 0;
    if (start < 80) shown.rows[r].replace(start, 80 - start, 80 - start, ' ');
  }
}

// One CSI sequence starting at `at` (just after ESC [); returns its end.
std::size_t Control(Shown& shown, const std::string& bytes, std::size_t at) {
  int params[2] = {0, 0};
  int count = 0;
  for (; at < bytes.size() && !(bytes[at] >= '@' && bytes[at] <= '~'); ++at) {
    if (bytes[at] >= '0' && bytes[at] <= '9' && count < 2)
      params[count] = params[count] * 10 + (bytes[at] - '0');
    if (bytes[at] == ';') ++count;
  }
  if (at == bytes.size()) return at;
  if (bytes[at] == 'H') {
    shown.row = params[0] > 0 ? params[0] : 1;
    shown.column = params[1] > 0 ? params[1] : 1;
  }
  if (bytes[at] == 'J') Erase(shown, params[0]);
  return at + 1;
}

Shown Render(const std::string& bytes, int height = 24) {
  Shown shown;
  shown.height = height;
  for (std::string& r : shown.rows) r.assign(80, ' ');
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    char c = bytes[at];
    if (c == '\x1b' && at + 1 < bytes.size() && bytes[at + 1] == '[') {
      at = Control(shown, bytes, at + 2) - 1;
    } else if (c == '\r') {
      shown.column = 1;
    } else if (c == '\n') {
      NextLine(shown);
    } else if (c == '\b') {
      shown.column = shown.column > 80 ? 79 : (shown.column > 1 ? shown.column - 1 : 1);
    } else if (c >= ' ' && c <= '~') {
      if (shown.column > 80) {
        shown.column = 1;
        NextLine(shown);
      }
      shown.rows[shown.row - 1][shown.column - 1] = c;
      ++shown.column;
    }
  }
  return shown;
}

bool SameWindow(const Shown& a, const Shown& b, bool cursorToo) {
  for (int r = 0; r < a.height; ++r) {
    if (a.rows[r] != b.rows[r]) return false;
  }
  return !cursorToo || (a.column == b.column && a.row == b.row);
}

std::string Dump(const Shown& shown) {
  std::string dump;
  for (int r = 0; r < shown.height; ++r) {
    std::string row = shown.rows[r];
    while (!row.empty() && row.back() == ' ') row.pop_back();
    if (!row.empty()) dump += std::to_string(r + 1) + ": |" + row + "|\n";
  }
  return dump + "cursor " + std::to_string(shown.column) + "," + std::to_string(shown.row) + "\n";
}

[[noreturn]] void ShowKeys() {
  for (;;) Print("[%d]", GetKey());
}

[[noreturn]] void EchoKeys() {
  MaximizeConsole();
  Print("ready");
  ShowKeys();
}

// One key, then line after line.
[[noreturn]] void KeyThenLines() {
  MaximizeConsole();
  Print("ready");
  Print("{%d}", GetKey());
  char line[kLineBufferSize];
  for (;;) {
    if (ReadLine(line)) Print("<%s>", Escaped(line));
  }
}

// A screen to repaint: text on row 5, the cursor hidden and parked.
void DrawModel() {
  MaximizeConsole();
  MoveTo(10, 5);
  Print("MODEL TEXT");
  HideTextCursor();
  MoveTo(1, 1);
}

[[noreturn]] void ModelThenKeys() {
  DrawModel();
  Print("ready");
  ShowKeys();
}

// The pseudo-terminal fixture with the window as its terminal shows it.
class TerminalTest : public PtyConsoleTest {
 protected:
  // Reads until the window, rendered from output[from], is what `expected`
  // (bytes written to a blank window) shows, the cursor too when asked.
  bool WaitWindow(const std::string& expected, std::size_t from = 0, bool cursorToo = true) {
    Shown want = Render(expected, height);
    auto end = Clock::now() + kPatience;
    for (;;) {
      if (SameWindow(Render(output.substr(from), height), want, cursorToo)) return true;
      if (!ReadSome(end)) return false;
    }
  }

  std::string Window(std::size_t from = 0) { return Dump(Render(output.substr(from), height)); }

  // The output ends with the restore, and the terminal's input holds
  // nothing for the shell (no status answer left over).
  void ExpectGivenBackLast(const std::string& restore = kRestore) {
    ASSERT_TRUE(WaitFor(restore)) << output;
    ReadFor(Millis(20));
    ASSERT_GE(output.size(), restore.size()) << output;
    EXPECT_EQ(output.substr(output.size() - restore.size()), restore) << output;
    int waiting = -1;
    ASSERT_EQ(ioctl(slave, FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 0) << "bytes left in the terminal's input";
  }

  int height = 24;
};

struct KeysCase {
  const char* name;
  std::string typed;
  std::string later;  // typed 20 ms after `typed`
  std::string shown;  // by the child, after "ready"
  int byteGapMs = 0;  // else `later` comes byte by byte, this long apart
};

const KeysCase kKeysCases[] = {
    {"LoneEscapeAfterTheWait", "\x1b", "", "[27]"},
    {"EnterIsThirteen", "\r", "", "[13]"},
    {"CtrlDIsAKey", "\x04", "", "[4]"},
    {"ArrowIsZeroThenSecondCode", "\x1b[A", "", "[0][72]"},
    {"ArrowSs3", "\x1bOB", "", "[0][80]"},
    {"F1LinuxConsole", "\x1b[[A", "", "[0][59]"},
    {"F12", "\x1b[24~", "", "[0][134]"},
    {"EscapeThenLetter", "\x1bx", "", "[27][120]"},
    {"UnknownSequenceSwallowed", "\x1b[99~a", "", "[97]"},
    {"Utf8CharacterIsOneKey", "\xc3\xa9", "", "[233]"},
    {"KeysInOneBurst", "ab\x1b[Bc", "", "[97][98][0][80][99]"},
    // A slow link may split a sequence; a pause well within the Escape wait
    // does not make it Escape and letters.
    {"SequenceSplitBy20ms", "\x1b[", "A", "[0][72]"},
    {"EscapeAloneSplitBy20ms", "\x1b", "[24~", "[0][134]"},
    // A slow line (300 baud and less) brings a sequence's bytes apart: each
    // next byte is waited for, not the whole within the Escape wait.
    {"SequenceBytes25msApart", "\x1b", "[24~", "[0][134]", 25},
    {"StatusAnswerBytes25msApart", "a\x1b", "[0nb", "[97][98]", 25},
    {"StatusAnswersAreNoKeys", "a\x1b[0nb", "", "[97][98]"},
};

void PrintTo(const KeysCase& row, std::ostream* os) {
  *os << row.name;
}

class TerminalKeysTest : public TerminalTest, public testing::WithParamInterface<KeysCase> {};

// Every key comes once and nothing else comes: a closing 'z' shows right
// after the keys.
TEST_P(TerminalKeysTest, GivesTheKeyCodes) {
  Start(EchoKeys);
  ASSERT_TRUE(WaitWindow("ready")) << Window();
  Type(GetParam().typed);
  const std::string& later = GetParam().later;
  if (GetParam().byteGapMs > 0) {
    for (char byte : later) {
      std::this_thread::sleep_for(Millis(GetParam().byteGapMs));
      Type(std::string(1, byte));
    }
  } else if (!later.empty()) {
    std::this_thread::sleep_for(Millis(20));
    Type(later);
  }
  ASSERT_TRUE(WaitWindow("ready" + GetParam().shown)) << Window();
  Type("z");
  ASSERT_TRUE(WaitWindow("ready" + GetParam().shown + "[122]")) << Window();
}

INSTANTIATE_TEST_SUITE_P(Typed, TerminalKeysTest, testing::ValuesIn(kKeysCases),
                         [](const testing::TestParamInfo<KeysCase>& row) {
                           return std::string(row.param.name);
                         });

struct LineCase {
  const char* name;
  std::string typed;
  std::string shown;  // by the child, after "ready", as bytes written to a terminal
};

const LineCase kLineCases[] = {
    // The address prompt: one key taken, the rest typed ahead is the line.
    {"TypedAheadKeysEchoedAndKept", "608\r", "{54}08\r\n<08\\n>"},
    {"BackspaceErases",
     "x12\x7f"
     "3\b4\r",
     "{120}12\b \b3\b \b4\r\n<14\\n>"},
    {"BackspaceStopsAtTheStart",
     "x\x7f\x7f"
     "5\r",
     "{120}5\r\n<5\\n>"},
    {"SpecialKeysIgnored", "x1\x1b[A2\r", "{120}12\r\n<12\\n>"},
    {"EmptyLine", "x\r", "{120}\r\n<\\n>"},
    {"LongLineComesIn79s", "x" + std::string(100, 'a') + "\r",
     "{120}" + std::string(100, 'a') + "\r\n<" + std::string(79, 'a') + "><" +
         std::string(21, 'a') + "\\n>"},
    {"LineEndPastThe79th", "x" + std::string(79, 'b') + "\r",
     "{120}" + std::string(79, 'b') + "\r\n<" + std::string(79, 'b') + "><\\n>"},
    // 75 characters wrap onto row 2 after "ready{120}"; 12 Backspaces take
    // the erase back over the wrap onto row 1, and the next characters
    // follow on from there.
    {"BackspaceAcrossTheWrap", "x" + std::string(75, 'c') + std::string(12, '\x7f') + "de\r",
     "{120}" + std::string(63, 'c') + "de\r\n<" + std::string(63, 'c') + "de\\n>"},
};

class TerminalLineTest : public TerminalTest, public testing::WithParamInterface<LineCase> {};

TEST_P(TerminalLineTest, EditsTheLine) {
  Start(KeyThenLines);
  ASSERT_TRUE(WaitWindow("ready")) << Window();
  Type(GetParam().typed);
  ASSERT_TRUE(WaitWindow("ready" + GetParam().shown)) << Window();
}

INSTANTIATE_TEST_SUITE_P(Typed, TerminalLineTest, testing::ValuesIn(kLineCases),
                         [](const testing::TestParamInfo<LineCase>& row) {
                           return std::string(row.param.name);
                         });

// The line being edited, with the window shown after each key: the erase
// over the wrap leaves nothing behind on row 2.
[[noreturn]] void WrappedLineErased() {
  MaximizeConsole();
  MoveTo(75, 1);
  Print("ready");
  char line[kLineBufferSize];
  for (;;) ReadLine(line);
}

TEST_F(TerminalTest, BackspaceAcrossTheWrapLeavesNothingOnTheRowBelow) {
  Start(WrappedLineErased);
  ASSERT_TRUE(WaitWindow("\x1b[1;75Hready")) << Window();
  Type("abc");
  ASSERT_TRUE(WaitWindow("\x1b[1;75Hreadyabc")) << Window();
  Type("\x7f\x7f");
  ASSERT_TRUE(WaitWindow("\x1b[1;75Hreadya", 0, false)) << Window();
  Shown shown = Render(output);
  EXPECT_EQ(shown.column, 1);
  EXPECT_EQ(shown.row, 2);
  Type("\x7f");
  ASSERT_TRUE(WaitWindow("\x1b[1;75Hready\x1b[1;80H")) << Window();
  Type("\x7f");
  ASSERT_TRUE(WaitWindow("\x1b[1;75Hready\x1b[1;80H")) << Window();  // never past the start
  Type("Z");
  ASSERT_TRUE(WaitWindow("\x1b[1;75HreadyZ")) << Window();
}

[[noreturn]] void PollThenKeys() {
  MaximizeConsole();
  Print("ready");
  bool idle = false;
  while (!KeyPressed()) {
    if (!idle) Print("idle");
    idle = true;
  }
  Print("pressed");
  for (;;) {
    int key = GetKey();
    Print("[%d]%s", key, KeyPressed() ? "+" : "-");
  }
}

// KeyPressed comes back with no key there, consumes nothing, and stays true
// while a second code is pending.
TEST_F(TerminalTest, KeyPressedNeverWaitsAndSeesThePendingSecondCode) {
  Start(PollThenKeys);
  ASSERT_TRUE(WaitWindow("readyidle")) << Window();
  Type("\x1b[A");
  ASSERT_TRUE(WaitWindow("readyidlepressed[0]+[72]-")) << Window();
}

TEST_F(TerminalTest, KeyPressedSeesALoneEscapeAfterTheWait) {
  Start(PollThenKeys);
  ASSERT_TRUE(WaitWindow("readyidle")) << Window();
  Type("\x1b");
  ASSERT_TRUE(WaitWindow("readyidlepressed[27]-")) << Window();
}

// Changes the model as fast as it can, as readings do, a count on row 3,
// until a key is there; with `changingWidths` a bar after it changes its
// length every 100 ms, so frames differ in size as a polled screen's do.
void CountOnRow3(bool changingWidths) {
  MaximizeConsole();
  HideTextCursor();
  Print("ready");
  for (unsigned long count = 0; !KeyPressed(); ++count) {
    int bar = changingWidths ? static_cast<int>(MonotonicNanoseconds() / 100'000'000 % 4) * 15 : 0;
    MoveTo(1, 3);
    Print("%lu %-45.*s", count, bar, "=============================================");
  }
}

// Counts on row 3 while no key is there, then shows the key.
[[noreturn]] void CountThenShowKey() {
  CountOnRow3(false);
  MoveTo(1, 5);
  Print("pressed[%d]", GetKey());
  for (;;) GetKey();
}

// A lone Escape typed while frames go and their answers come is Escape
// once its own wait is over: the answers that come after it are no part of
// a sequence and do not make it wait longer (frames go every 20 ms, so a
// wait made longer by each answer lasts its whole second and sees dozens).
TEST_F(TerminalTest, AnswersAfterALoneEscapeDoNotHoldIt) {
  Start(CountThenShowKey);
  ASSERT_TRUE(WaitFor("ready")) << output;
  ReadFor(Millis(200));
  std::size_t typed = output.size();
  Type("\x1b");
  ASSERT_TRUE(WaitFor("pressed[27]")) << output.substr(typed);
  EXPECT_LT(Count(output, kStatusRequest, typed), 20u) << "the Escape waited for the answers";
}

[[noreturn]] void CloseOnKey() {
  MaximizeConsole();
  HideTextCursor();
  Print("ready");
  GetKey();
  CloseConsole();
  _exit(0);
}

TEST_F(TerminalTest, CloseGivesTheTerminalBackAsFound) {
  Start(CloseOnKey);
  ASSERT_TRUE(WaitWindow("ready", 0, false)) << Window();
  termios raw;
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_NE(raw.c_lflag & ISIG, 0u);
  Type("q");
  int status = WaitExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  ExpectTerminalAsBefore();
  ExpectGivenBackLast();
}

[[noreturn]] void ByeOnKey() {
  MaximizeConsole();
  Print("ready");
  GetKey();
  Print("bye");
  long long shown = MonotonicNanoseconds() + 100'000'000;
  while (MonotonicNanoseconds() < shown) KeyPressed();  // its frame goes, with a request
  CloseConsole();
  _exit(0);
}

// The terminal is slow to answer the last frame's request: the console waits
// for the answer and reads it before giving the terminal back, so the shell
// never gets it as typed input.
TEST_F(TerminalTest, AnswerStillDueAtTheCloseIsReadFirst) {
  Start(ByeOnKey);
  ASSERT_TRUE(WaitWindow("ready")) << Window();
  ReadFor(Millis(50));
  answering = false;
  Type("q");
  ASSERT_TRUE(WaitFor("bye")) << output;
  ASSERT_TRUE(WaitFor(kStatusRequest)) << output;
  ReadFor(Millis(200));
  int waiting = 0;
  EXPECT_EQ(waitpid(child, &waiting, WNOHANG), 0) << "gave the terminal back with an answer due";
  Type(kStatusAnswer);
  int status = WaitExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  ExpectGivenBackLast();
}

// A terminal without cursor addressing: one line on standard error, exit
// status 1, and not one escape sequence.
TEST_F(TerminalTest, DumbTerminalIsRefusedBeforeAnyEscapeSequence) {
  Start(EchoKeys, 80, 24, "dumb");
  int status = WaitExit();
  ReadFor(Millis(50));
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
  EXPECT_NE(output.find("\"dumb\" cannot move its cursor"), std::string::npos) << output;
  EXPECT_EQ(Count(output, "\n"), 1u) << output;
}

// The sequences come from the terminfo entry: the Linux console hides the
// cursor its own way and has no alternate screen.
TEST_F(TerminalTest, TerminfoSequencesAreUsed) {
  Start(CloseOnKey, 80, 24, "linux");
  ASSERT_TRUE(WaitFor("ready")) << output;
  EXPECT_NE(output.find("\x1b[?25l\x1b[?1c"), std::string::npos) << output;
  EXPECT_EQ(output.find("\x1b[?1049h"), std::string::npos) << output;
  Type("q");
  int status = WaitExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  ExpectGivenBackLast("\x1b[m\x0f\x1b[0 q\x1b[?25h\x1b[?0c\x1b[H\x1b[J");
}

// The last row filled, then the cursor left past the last column of row 1.
[[noreturn]] void FillTheLastRow() {
  MaximizeConsole();
  MoveTo(1, 24);
  Print("%s", std::string(80, 'x').c_str());
  MoveTo(76, 1);
  Print("ready");
  ShowKeys();
}

// A terminal that wraps as soon as the last column is written (ansi: no
// deferred wrap) never gets the bottom-right cell, which would scroll it,
// and its cursor past the last column settles on the last column.
TEST_F(TerminalTest, TerminalThatWrapsAtOnceIsNotScrolled) {
  Start(FillTheLastRow, 80, 24, "ansi");
  ASSERT_TRUE(WaitFor("ready")) << output;
  ReadFor(Millis(100));
  std::size_t settled = output.size();
  ReadFor(Millis(200));
  EXPECT_EQ(output.size(), settled)
      << "frames go on with nothing changed: " << output.substr(settled, 40);
  Shown shown = Render(output);
  EXPECT_EQ(shown.rows[23], std::string(79, 'x') + " ");
  EXPECT_EQ(shown.rows[0].substr(75), "ready");
  EXPECT_EQ(shown.column, 80);
  EXPECT_EQ(shown.row, 1);
}

struct SignalCase {
  const char* name;
  int signal;
  std::string typed;  // empty: the signal is sent
};

const SignalCase kSignalCases[] = {
    {"Interrupt", SIGINT, ""},     {"CtrlC", SIGINT, "\x03"}, {"Terminate", SIGTERM, ""},
    {"HangUp", SIGHUP, ""},        {"Quit", SIGQUIT, ""},     {"CtrlBackslash", SIGQUIT, "\x1c"},
    {"Segfault", SIGSEGV, ""},     {"Abort", SIGABRT, ""},    {"BusError", SIGBUS, ""},
    {"FloatingPoint", SIGFPE, ""},
};

class TerminalSignalTest : public TerminalTest, public testing::WithParamInterface<SignalCase> {};

// The child dies of the signal, with the terminal given back last.
TEST_P(TerminalSignalTest, GivesTheTerminalBack) {
  Start(ModelThenKeys);
  ASSERT_TRUE(WaitWindow("ready\x1b[5;10HMODEL TEXT", 0, false)) << Window();
  ReadFor(Millis(20));  // the status answer taken in
  if (GetParam().typed.empty()) {
    kill(child, GetParam().signal);
  } else {
    Type(GetParam().typed);
  }
  int status = WaitExit();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), GetParam().signal);
  ExpectTerminalAsBefore();
  ASSERT_TRUE(WaitFor(kRestore)) << output;
  ReadFor(Millis(20));
  EXPECT_EQ(output.substr(output.size() - kRestore.size()), kRestore) << output;
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSignalTest, testing::ValuesIn(kSignalCases),
                         [](const testing::TestParamInfo<SignalCase>& row) {
                           return std::string(row.param.name);
                         });

[[noreturn]] void ModelThenPoll() {
  DrawModel();
  Print("ready");
  while (!KeyPressed()) {
  }
  Print("pressed");
  ShowKeys();
}

struct SuspendCase {
  const char* name;
  void (*job)();
  const char* afterKey;  // shown after "ready" once a key is typed after the resume
};

const SuspendCase kSuspendCases[] = {
    {"WaitingForAKey", ModelThenKeys, "[107]"},
    {"Polling", ModelThenPoll, "pressed[107]"},
};

void (*shellJob)();

// A job-control shell in small: runs `shellJob` as a foreground job,
// reports whether the terminal was given back when the job stopped, and
// continues it.
[[noreturn]] void ShellWithJob() {
  termios found{};
  tcgetattr(STDIN_FILENO, &found);
  signal(SIGHUP, SIG_IGN);
  pid_t job = fork();
  if (job == 0) {
    signal(SIGHUP, SIG_DFL);
    setpgid(0, 0);
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(STDIN_FILENO, getpid());
    signal(SIGTTOU, SIG_DFL);
    shellJob();
    _exit(0);
  }
  for (;;) {
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) < 0 || !WIFSTOPPED(status)) _exit(0);
    termios now{};
    tcgetattr(STDIN_FILENO, &now);
    const char* report =
        std::memcmp(&now, &found, sizeof now) == 0 ? "stopped:same" : "stopped:raw";
    if (write(STDOUT_FILENO, report, std::strlen(report)) < 0) _exit(1);
    kill(job, SIGCONT);
  }
}

const std::string kModelWindow = "ready\x1b[5;10HMODEL TEXT";

class TerminalSuspendTest : public TerminalTest, public testing::WithParamInterface<SuspendCase> {};

// Ctrl-Z gives the terminal back and stops; on resume the terminal is taken
// again and the screen painted from the model, cursor still hidden, and the
// program goes on where it was.
TEST_P(TerminalSuspendTest, GivesBackAndRepaintsOnResume) {
  shellJob = GetParam().job;
  Start(ShellWithJob);
  ASSERT_TRUE(WaitWindow(kModelWindow, 0, false)) << Window();
  Type("\x1a");
  ASSERT_TRUE(WaitFor(kRestore)) << output;
  ASSERT_TRUE(WaitFor("stopped:same")) << output;
  ASSERT_TRUE(WaitFor("\x1b[?1049h")) << output;
  std::size_t resumed = seen;
  ASSERT_TRUE(WaitWindow(kModelWindow, resumed, false)) << Window(resumed);
  EXPECT_EQ(output.find("\x1b[?25h", resumed), std::string::npos) << "cursor shown after resume";
  termios raw;
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  EXPECT_EQ(raw.c_lflag & ICANON, 0u);
  Type("k");
  ASSERT_TRUE(WaitWindow(kModelWindow + "\x1b[1;6H" + GetParam().afterKey, resumed, false))
      << Window(resumed);
}

INSTANTIATE_TEST_SUITE_P(Jobs, TerminalSuspendTest, testing::ValuesIn(kSuspendCases),
                         [](const testing::TestParamInfo<SuspendCase>& row) {
                           return std::string(row.param.name);
                         });

// Stops itself with output in the model and not yet shown, then goes on.
[[noreturn]] void StopWithOutputPending() {
  DrawModel();
  Print("ready");
  KeyPressed();
  Print("PENDING");
  raise(SIGTSTP);
  KeyPressed();
  Print("after");
  ShowKeys();
}

// Output not shown at a stop goes only to the window painted on resume,
// never onto the screen given back to the shell.
TEST_F(TerminalTest, OutputPendingAtAStopGoesOnlyToTheRepaint) {
  shellJob = StopWithOutputPending;
  Start(ShellWithJob);
  ASSERT_TRUE(WaitFor("stopped:same")) << output;
  ASSERT_TRUE(WaitFor("\x1b[?1049h")) << output;
  std::size_t taken = seen;
  ASSERT_TRUE(WaitWindow(kModelWindow + "\x1b[1;6HPENDINGafter", taken, false)) << Window(taken);
  EXPECT_EQ(output.find("PENDING"), output.find("PENDING", taken)) << output;
}

// A job-control shell in small that reads its own line when its job is done
// or stopped: runs `shellJob` as a foreground job; then takes the terminal
// back, reports how the job went ("job:stopped", "job:signal N"), reads one
// line and reports its length ("read N"), and continues a stopped job.
[[noreturn]] void ShellReadingALine() {
  signal(SIGHUP, SIG_IGN);
  signal(SIGTTOU, SIG_IGN);  // for tcsetpgrp from the background
  pid_t job = fork();
  if (job == 0) {
    signal(SIGHUP, SIG_DFL);
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpid());
    signal(SIGTTOU, SIG_DFL);
    shellJob();
    _exit(0);
  }
  setpgid(job, job);
  for (;;) {
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) < 0) _exit(0);
    tcsetpgrp(STDIN_FILENO, getpgrp());
    char report[64];
    int length = WIFSTOPPED(status) ? std::snprintf(report, sizeof report, "job:stopped")
                                    : std::snprintf(report, sizeof report, "job:signal %d",
                                                    WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (write(STDOUT_FILENO, report, length) < 0) _exit(1);
    char line[256];
    ssize_t n = read(STDIN_FILENO, line, sizeof line);
    length = std::snprintf(report, sizeof report, "read %zd;", n);
    if (write(STDOUT_FILENO, report, length) < 0) _exit(1);
    if (!WIFSTOPPED(status)) _exit(0);
    tcsetpgrp(STDIN_FILENO, job);
    kill(job, SIGCONT);
  }
}

struct AnswerInFlightCase {
  const char* name;
  const char* key;  // typed to send the signal; none: `signal` sent to the job
  int signal;
  const char* outcome;
};

void PrintTo(const AnswerInFlightCase& row, std::ostream* os) {
  *os << row.name;
}

const AnswerInFlightCase kAnswerInFlightCases[] = {
    {"CtrlC", "\x03", 0, "job:signal 2"},   {"CtrlBackslash", "\x1c", 0, "job:signal 3"},
    {"Term", "", SIGTERM, "job:signal 15"}, {"Hup", "", SIGHUP, "job:signal 1"},
    {"CtrlZ", "\x1a", 0, "job:stopped"},
};

class TerminalAnswerInFlightTest : public TerminalTest,
                                   public testing::WithParamInterface<AnswerInFlightCase> {};

// The signal comes while a status answer is on its way (a link with a round
// trip): the answer, 50 ms after the signal, is read by the program before
// it ends or stops, and the shell reads only the line typed after; after a
// stop the program goes on asking the terminal.
TEST_P(TerminalAnswerInFlightTest, TheAnswerNeverReachesTheShell) {
  shellJob = ModelThenKeys;
  Start(ShellReadingALine);
  ASSERT_TRUE(WaitWindow(kModelWindow, 0, false)) << Window();
  answering = false;
  Type("k");
  ASSERT_TRUE(WaitFor("[107]")) << output;
  ASSERT_TRUE(WaitFor(kStatusRequest)) << output;
  ASSERT_EQ(Count(output, kStatusRequest), answered + 1) << output;
  if (GetParam().key[0] != '\0') {
    Type(GetParam().key);
  } else {
    ASSERT_EQ(kill(-tcgetpgrp(master), GetParam().signal), 0);
  }
  std::this_thread::sleep_for(Millis(50));
  Type(kStatusAnswer);
  ASSERT_TRUE(WaitFor(GetParam().outcome)) << output;
  ExpectTerminalAsBefore();
  Type("\n");
  ASSERT_TRUE(WaitFor("read ")) << output;
  EXPECT_EQ(output.substr(seen, 2), "1;") << "the shell read the answer: " << output;
  if (std::string(GetParam().outcome) != "job:stopped") return;
  ASSERT_TRUE(WaitFor("\x1b[?1049h")) << output;
  EXPECT_TRUE(WaitFor(kStatusRequest)) << "no more requests after the resume: " << output;
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalAnswerInFlightTest,
                         testing::ValuesIn(kAnswerInFlightCases),
                         [](const testing::TestParamInfo<AnswerInFlightCase>& row) {
                           return std::string(row.param.name);
                         });

// A line end on row 24, then text put back on row 24.
[[noreturn]] void LineEndOnRow24() {
  MaximizeConsole();
  MoveTo(1, 24);
  Print("A\n");
  MoveTo(1, 24);
  Print("B");
  Print("ready");
  ShowKeys();
}

// The screen is 80x24 whatever the window: a line end on row 24 scrolls it,
// in a taller window too, where nothing shows below row 24.
struct WindowCase {
  const char* name;
  unsigned short rows;
};

const WindowCase kWindowCases[] = {{"Rows24", 24}, {"Rows30", 30}};

void PrintTo(const WindowCase& c, std::ostream* os) {
  *os << c.name;
}

class TerminalWindowTest : public TerminalTest, public testing::WithParamInterface<WindowCase> {};

TEST_P(TerminalWindowTest, LineEndOnRow24ScrollsTheScreen) {
  height = GetParam().rows;
  Start(LineEndOnRow24, 80, GetParam().rows);
  ASSERT_TRUE(WaitWindow("\x1b[23;1HA\x1b[24;1HBready")) << Window();
}

INSTANTIATE_TEST_SUITE_P(Heights, TerminalWindowTest, testing::ValuesIn(kWindowCases),
                         [](const testing::TestParamInfo<WindowCase>& row) {
                           return std::string(row.param.name);
                         });

// Resized larger, the window is painted again; below 80x24 it shows a notice
// while keys still reach the program; large enough again, the screen is
// painted exactly, with what the program did meanwhile.
TEST_F(TerminalTest, ResizeRepaintsAndATooSmallWindowShowsANotice) {
  Start(ModelThenKeys);
  ASSERT_TRUE(WaitWindow(kModelWindow, 0, false)) << Window();
  winsize larger{30, 100, 0, 0};
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &larger), 0);
  ASSERT_TRUE(WaitFor("\x1b[2J")) << output;
  std::size_t repainted = seen;
  ASSERT_TRUE(WaitWindow(kModelWindow, repainted, false)) << Window(repainted);
  winsize narrow{20, 60, 0, 0};
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &narrow), 0);
  ASSERT_TRUE(WaitFor(std::string(program_invocation_short_name) +
                      " needs a window of at least 80x24 (this one is 60x20)"))
      << output;
  std::size_t notice = seen;
  Type("k");
  ReadFor(Millis(100));
  EXPECT_EQ(output.find("[107]", notice), std::string::npos) << "drawn over the notice";
  winsize back{24, 80, 0, 0};
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &back), 0);
  ASSERT_TRUE(WaitFor("\x1b[2J")) << output;
  repainted = seen;
  ASSERT_TRUE(WaitWindow(kModelWindow + "\x1b[1;6H[107]", repainted, false)) << Window(repainted);
}

// Started in a small window, the program shows the notice at once.
TEST_F(TerminalTest, StartedInASmallWindowShowsTheNotice) {
  Start(ModelThenKeys, 40, 12);
  ASSERT_TRUE(WaitFor(std::string(program_invocation_short_name) +
                      " needs a window of at least 80x24 (this one is 40x12)"))
      << output;
  ReadFor(Millis(100));
  EXPECT_EQ(output.find("MODEL"), std::string::npos) << output;
  winsize back{24, 80, 0, 0};
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &back), 0);
  ASSERT_TRUE(WaitFor("\x1b[2J")) << output;
  ASSERT_TRUE(WaitWindow(kModelWindow, seen, false)) << Window(seen);
}

void RepeatPrompt() {
  for (int i = 0; i < 1000; ++i) {
    MoveTo(1, 24);
    Print("Press + increase averaging %-6u", 16u);
    KeyPressed();
  }
}

void HiddenRepeatPrompt() {
  HideTextCursor();
  RepeatPrompt();
}

void UnchangedElsewhere() {
  MoveTo(10, 5);
  Print("abc");
  KeyPressed();
  MoveTo(30, 7);
  Print("x");
  MoveTo(10, 5);
  Print("abc");
}

void ChangedTextAndUnchangedEnd() {
  HideTextCursor();
  MoveTo(10, 5);
  Print("abc          end");
  KeyPressed();
  MoveTo(10, 5);
  Print("abd          end");
  MoveTo(10, 5);
  Print("abe          enD");
}

void ShownWhereMovedWhileHidden() {
  HideTextCursor();
  MoveTo(10, 5);
  Print("abc");
  MoveTo(1, 2);
  MoveTo(40, 2);
  ShowTextCursor();
}

void SameEchoAfterEnter() {
  MoveTo(1, 3);
  Print("ab");
  MoveTo(1, 3);
  Print("ab\n");
  Print("cd");
}

void EraseFromPastTheLastColumn() {
  MoveTo(71, 3);
  Print("0123456789");
  Print("\b \b");
}

struct QuietCase {
  const char* name;
  void (*body)();
  std::string once;   // sent exactly once after "ready"
  std::string never;  // never sent after "ready"
  int column;         // a cell shown from there on `row`, and the cursor after
  int row;
  std::string text;
  int cursorColumn;  // 0: the cursor is hidden, anywhere
  int cursorRow;
};

const QuietCase kQuietCases[] = {
    {"RepeatedPromptSentOnce", RepeatPrompt, "Press + increase averaging 16", "", 1, 24,
     "Press + increase averaging 16     ", 34, 24},
    {"HiddenRepeatedPromptSentOnce", HiddenRepeatPrompt, "Press + increase averaging 16", "", 1, 24,
     "Press + increase averaging 16     ", 0, 0},
    {"UnchangedTextElsewhereNotSentAgain", UnchangedElsewhere, "abc", "", 10, 5, "abc", 13, 5},
    {"ChangedTextSentUnchangedNot", ChangedTextAndUnchangedEnd, "en", "          ", 10, 5,
     "abe          enD", 0, 0},
    {"CursorShownWhereMovedWhileHidden", ShownWhereMovedWhileHidden, "abc", "", 10, 5, "abc", 40,
     2},
    {"SameTextAgainWithALineEnd", SameEchoAfterEnter, "ab", "", 1, 4, "cd", 3, 4},
    {"EraseFromPastTheLastColumn", EraseFromPastTheLastColumn, "012345678", "", 71, 3, "012345678 ",
     80, 3},
};

void PrintTo(const QuietCase& row, std::ostream* os) {
  *os << row.name;
}

class TerminalQuietTest : public TerminalTest, public testing::WithParamInterface<QuietCase> {};

const QuietCase* quietCase;

[[noreturn]] void RunQuietCase() {
  MaximizeConsole();
  Print("ready");
  quietCase->body();
  for (;;) GetKey();
}

// Output that would not change the window is not sent; what is sent leaves
// the window and the shown cursor as the program put them at the key wait;
// and then nothing more comes while the child waits.
TEST_P(TerminalQuietTest, SendsOnlyWhatChangesTheWindow) {
  const QuietCase& c = GetParam();
  quietCase = &c;
  Start(RunQuietCase);
  ASSERT_TRUE(WaitFor("ready")) << output;
  std::size_t ready = seen;
  auto done = [&] {
    Shown shown = Render(output);
    bool cursor =
        c.cursorColumn == 0 || (shown.column == c.cursorColumn && shown.row == c.cursorRow);
    return shown.rows[c.row - 1].substr(c.column - 1, c.text.size()) == c.text && cursor;
  };
  auto end = Clock::now() + kPatience;
  while (!done() && ReadSome(end)) {
  }
  ASSERT_TRUE(done()) << Window();
  EXPECT_EQ(Render(output).rows[0].substr(0, 5), "ready");
  ReadFor(Millis(50));  // the last frame's answer, and anything after it
  EXPECT_EQ(Count(output, c.once, ready), 1u) << output.substr(ready);
  if (!c.never.empty()) {
    EXPECT_EQ(output.find(c.never, ready), std::string::npos) << output.substr(ready);
  }
  std::size_t settled = output.size();
  ReadFor(Millis(200));
  EXPECT_EQ(output.substr(settled), "");
}

INSTANTIATE_TEST_SUITE_P(Output, TerminalQuietTest, testing::ValuesIn(kQuietCases),
                         [](const testing::TestParamInfo<QuietCase>& row) {
                           return std::string(row.param.name);
                         });

// The model's text printed again and again while polling, until a key.
[[noreturn]] void ModelRepeatedWhilePolling() {
  DrawModel();
  Print("ready");
  while (!KeyPressed()) {
    MoveTo(10, 5);
    Print("MODEL TEXT");
  }
  Print("pressed");
  for (;;) GetKey();
}

// After the repaint on resume the unchanged text still goes unsent, and the
// window shows what the program drew.
TEST_F(TerminalTest, RepaintOnResumeKeepsUnchangedTextUnsent) {
  shellJob = ModelRepeatedWhilePolling;
  Start(ShellWithJob);
  ASSERT_TRUE(WaitWindow(kModelWindow, 0, false)) << Window();
  Type("\x1a");
  ASSERT_TRUE(WaitFor("stopped:same")) << output;
  ASSERT_TRUE(WaitFor("\x1b[?1049h")) << output;
  std::size_t resumed = seen;
  ASSERT_TRUE(WaitWindow(kModelWindow, resumed, false)) << Window(resumed);
  ReadFor(Millis(100));
  Type("k");
  ASSERT_TRUE(WaitWindow("ready\x1b[5;10HMODEL TEXTpressed", resumed)) << Window(resumed);
  EXPECT_EQ(Count(output, "MODEL TEXT", resumed), 1u) << output.substr(resumed);
}

// Changes the model as fast as it can, as readings do, until a key; then
// ends at once, without giving anything back, and with status 7.
[[noreturn]] void CountUntilKey() {
  CountOnRow3(false);
  _exit(7);
}

// A terminal that takes no output (stopped by Ctrl-S) does not stop the
// program: the loop goes on and sees the next key.
TEST_F(TerminalTest, OutputNeverBlocksTheProgram) {
  Start(CountUntilKey);
  ASSERT_TRUE(WaitFor("ready")) << output;
  Type("\x13");  // XOFF: the terminal takes no more output
  ReadFor(Millis(100));
  Type("k");
  int status = WaitExit();
  Type("\x11");
  ASSERT_TRUE(WIFEXITED(status)) << "the program was held by its output; status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

// On a link with no room for more (a local one, whose delay holds no frame),
// while a terminal that answers has not answered the last frame's request,
// no frame follows it; the answer lets the next one go, with the newest
// state.
TEST_F(TerminalTest, OneFrameInFlightOnALocalLink) {
  Start(CountUntilKey);
  ASSERT_TRUE(WaitFor("ready")) << output;
  ReadFor(Millis(50));
  answering = false;
  seen = output.size();  // the requests until now are answered
  ASSERT_TRUE(WaitFor(kStatusRequest)) << output;
  std::size_t asked = seen;
  ReadFor(Millis(300));
  EXPECT_EQ(output.size(), asked) << "a frame went before the answer: " << output.substr(asked);
  Type(kStatusAnswer);
  ASSERT_TRUE(WaitFor(kStatusRequest)) << output;
  EXPECT_EQ(Count(output, kStatusRequest, asked), 1u);
  Type("k");
  EXPECT_TRUE(WIFEXITED(WaitExit()));
}

// An answer that never comes (lost on the way) is given up after its wait,
// and the frames go on at their pace, not one a wait.
TEST_F(TerminalTest, LostAnswerIsGivenUpAndFramesGoOn) {
  Start(CountUntilKey);
  ASSERT_TRUE(WaitFor("ready")) << output;
  answering = false;
  ReadFor(Millis(100));
  answered = Count(output, kStatusRequest);  // the one in flight is lost
  answering = true;
  ReadFor(Millis(3500));
  std::size_t from = output.size();
  ReadFor(Millis(500));
  EXPECT_GE(Count(output, kStatusRequest, from), 5u) << "frames held after a lost answer";
  Type("k");
  EXPECT_TRUE(WIFEXITED(WaitExit()));
}

// A terminal that answered and then stops answering falls back to plain
// pacing (not one frame per lost answer), asking now and then, and gets
// frames with their requests again once it answers.
TEST_F(TerminalTest, TerminalThatStopsAnsweringGetsPacedFramesUntilItAnswers) {
  Start(CountUntilKey);
  ASSERT_TRUE(WaitFor("ready")) << output;
  ReadFor(Millis(100));
  answering = false;
  ReadFor(Millis(3500));
  std::size_t from = output.size();
  ReadFor(Millis(500));
  EXPECT_GE(Count(output, "\x1b[3;", from), 5u) << "frames held by the lost answers";
  answering = true;
  AnswerRequests();
  ReadFor(Millis(1500));
  from = output.size();
  ReadFor(Millis(300));
  EXPECT_GE(Count(output, kStatusRequest, from), 5u) << "no requests once it answers again";
  Type("k");
  EXPECT_TRUE(WIFEXITED(WaitExit()));
}

// Window resizes by the hundred while the terminal takes no output (Ctrl-S)
// come to one repaint: the program goes on, and once the terminal takes
// output again it gets the window once, not a repaint a resize.
TEST_F(TerminalTest, ResizesWhileStoppedComeToOneRepaint) {
  Start(ModelThenKeys);
  ASSERT_TRUE(WaitWindow(kModelWindow, 0, false)) << Window();
  ReadFor(Millis(50));
  Type("\x13");
  ReadFor(Millis(50));
  for (int resize = 0; resize < 400; ++resize) {
    ASSERT_EQ(kill(child, SIGWINCH), 0);
    std::this_thread::sleep_for(Millis(1));  // each one taken apart
  }
  Type("k");
  std::size_t stopped = output.size();
  Type("\x11");
  ASSERT_TRUE(WaitFor("[107]")) << output.substr(stopped);
  ReadFor(Millis(100));
  EXPECT_LT(output.size() - stopped, 2000u) << "repaints piled up";
  EXPECT_TRUE(SameWindow(Render(output), Render("ready[107]\x1b[5;10HMODEL TEXT"), false))
      << Window();
}

// Before its first answer a terminal gets frames as its output takes them
// (a pseudo-terminal at once), not one a second.
TEST_F(TerminalTest, TerminalNotAnsweredYetGetsFramesMeanwhile) {
  answering = false;
  Start(CountUntilKey);
  ASSERT_TRUE(WaitFor(kStatusRequest)) << output;
  std::size_t asked = seen;
  ReadFor(Millis(300));
  EXPECT_GE(Count(output, "\x1b[3;", asked), 5u) << "the screen held for the first answer";
  EXPECT_EQ(Count(output, kStatusRequest, asked), 0u) << "requests before the first answer";
  Type("k");
  EXPECT_TRUE(WIFEXITED(WaitExit()));
}

// A terminal that never answers still gets frames, paced, and no more
// requests once it is taken for one that never answers.
TEST_F(TerminalTest, TerminalThatNeverAnswersGetsPacedFrames) {
  answering = false;
  Start(CountUntilKey);
  ASSERT_TRUE(WaitFor(kStatusRequest)) << output;
  ReadFor(Millis(1500));
  std::size_t later = output.size();
  std::string count = Render(output).rows[2];
  ReadFor(Millis(200));
  EXPECT_NE(Render(output).rows[2], count) << "no frames for a terminal that never answers";
  EXPECT_EQ(Count(output, kStatusRequest, later), 0u);
  Type("k");
  EXPECT_TRUE(WIFEXITED(WaitExit()));
}

// CountUntilKey on a line that says 1200 baud, as a serial port does.
[[noreturn]] void CountUntilKeyAt1200Baud() {
  termios modes;
  tcgetattr(STDIN_FILENO, &modes);
  cfsetospeed(&modes, B1200);
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  CountUntilKey();
}

// Where no answer comes, a line that says its speed gets frames no faster
// than it carries them (11 bits a byte: about 109 bytes a second at 1200
// baud), however often the count changes: its queue never fills.
TEST_F(TerminalTest, TerminalThatNeverAnswersGetsFramesAtTheLineSpeed) {
  answering = false;
  Start(CountUntilKeyAt1200Baud);
  ASSERT_TRUE(WaitFor("ready")) << output;
  ReadFor(Millis(1500));
  std::size_t from = output.size();
  ReadFor(Millis(1000));
  std::size_t sent = output.size() - from;
  EXPECT_GT(sent, 0u) << "no frames";
  EXPECT_LE(sent, 109u + 40u) << "faster than the line";
  Type("k");
  EXPECT_TRUE(WIFEXITED(WaitExit()));
}

[[noreturn]] void CountInChangingWidths() {
  CountOnRow3(true);
  _exit(7);
}

// On a long link (answers 300 ms after their requests) frames do not wait
// a round trip each: once the answers have told the link's delay, several
// are in flight, and the count moves on the screen many times a round trip.
TEST_F(TerminalTest, LongLinkGetsSeveralFramesInFlight) {
  answerDelay = Millis(300);
  Start(CountInChangingWidths);
  ASSERT_TRUE(WaitFor("ready")) << output;
  ReadFor(Millis(3000));
  std::size_t from = Count(output, kStatusRequest);
  ReadFor(Millis(1000));
  EXPECT_GE(Count(output, kStatusRequest) - from, 10u) << "one frame a round trip";
  Type("k");
  EXPECT_TRUE(WIFEXITED(WaitExit()));
}

// While readings run, frames go at most about every 20 ms.
TEST_F(TerminalTest, FramesArePacedWhileReadingsRun) {
  Start(CountUntilKey);
  ASSERT_TRUE(WaitFor("ready")) << output;
  std::size_t from = output.size();
  auto start = Clock::now();
  ReadFor(Millis(500));
  auto spent = std::chrono::duration_cast<Millis>(Clock::now() - start).count();
  std::size_t frames = Count(output, kStatusRequest, from);
  EXPECT_GE(frames, 2u) << "the count was not shown while it ran";
  EXPECT_LE(frames, static_cast<std::size_t>(spent / 20 + 2));
  Type("k");
  EXPECT_TRUE(WIFEXITED(WaitExit()));
}

[[noreturn]] void MoveOutsideThenEcho() {
  MaximizeConsole();
  Print("ready");
  MoveTo(81, 5);  // past the last column
  MoveTo(5, 25);  // past the last row
  Print("!");
  MoveTo(20, 10);
  Print("corner");
  for (;;) GetKeyEcho();
}

// Positions outside the 80x24 screen are ignored. GetKeyEcho shows printable
// keys and nothing for the others.
TEST_F(TerminalTest, MoveToOutsideTheScreenIgnoredAndEchoShowsPrintables) {
  Start(MoveOutsideThenEcho);
  ASSERT_TRUE(WaitWindow("ready!\x1b[10;20Hcorner")) << Window();
  Type(
      "2\x1b[A\x1b"
      "3");
  ASSERT_TRUE(WaitWindow("ready!\x1b[10;20Hcorner23")) << Window();
}

struct HangUpCase {
  const char* name;
  bool hangUpSignalIgnored;  // the end is then seen by the key wait or test itself
  bool polled;
};

const HangUpCase kHangUpCases[] = {
    {"SignalInKeyWait", false, false},
    {"ReadFailsInKeyWait", true, false},
    {"PollReportsItInKeyTest", true, true},
};

class TerminalHangUpTest : public TerminalTest, public testing::WithParamInterface<HangUpCase> {};

const HangUpCase* hangUpCase;

[[noreturn]] void WaitForHangUp() {
  if (hangUpCase->hangUpSignalIgnored) signal(SIGHUP, SIG_IGN);
  MaximizeConsole();
  Print("ready");
  for (;;) {
    if (hangUpCase->polled) {
      KeyPressed();
    } else {
      GetKey();
    }
  }
}

// Closing the terminal ends the program: by the hang-up signal, or else as
// after 'N' in the exit dialog, with status 0.
TEST_P(TerminalHangUpTest, EndsTheProgram) {
  hangUpCase = &GetParam();
  Start(WaitForHangUp);
  ASSERT_TRUE(WaitFor("ready"));
  close(master);
  master = -1;
  int status = WaitExit();
  ASSERT_NE(status, -1) << "still running after the hang-up";
  if (GetParam().hangUpSignalIgnored) {
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  } else {
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGHUP);
  }
}

INSTANTIATE_TEST_SUITE_P(Closed, TerminalHangUpTest, testing::ValuesIn(kHangUpCases),
                         [](const testing::TestParamInfo<HangUpCase>& row) {
                           return std::string(row.param.name);
                         });

[[noreturn]] void KeyLinesThenKey() {
  MaximizeConsole();
  Print("[%d]", GetKey());
  char line[kLineBufferSize];
  while (ReadLine(line)) Print("<%s>", Escaped(line));
  Print("end");
  GetKey();
  Print("not reached");
  _exit(3);
}

// Keys from a pipe: one by one, the end of input first fails ReadLine, then
// ends the program at the next key wait, with status 0.
TEST_F(TerminalTest, PipeInputWorksAndItsEndEndsTheProgram) {
  int keys[2], shown[2];
  ASSERT_EQ(pipe(keys), 0);
  ASSERT_EQ(pipe(shown), 0);
  std::fflush(nullptr);  // the child's exit would write this process's buffered output too
  child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("TERM", kUnknownTerm, 1);
    dup2(keys[0], STDIN_FILENO);
    dup2(shown[1], STDOUT_FILENO);
    close(keys[0]);
    close(keys[1]);
    close(shown[0]);
    close(shown[1]);
    KeyLinesThenKey();
  }
  close(keys[0]);
  close(shown[1]);
  master = shown[0];
  answering = false;
  std::string typed = "a12\n34";
  ASSERT_EQ(write(keys[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  close(keys[1]);
  int status = WaitExit();
  while (ReadSome(Clock::now() + Millis(100))) {
  }
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  Shown window = Render(output);
  EXPECT_TRUE(SameWindow(window, Render("[97]12\r\n<12\\n>34<34>end"), false)) << Dump(window);
  EXPECT_EQ(output.find("not reached"), std::string::npos);
  EXPECT_EQ(output.find("\x1b[?1049h"), std::string::npos) << "alternate screen on a pipe";
  EXPECT_EQ(output.find(kStatusRequest), std::string::npos) << "a request no one can answer";
}

}  // namespace

namespace {

// Changes the model as fast as it can, as readings do, until a key; then
// closes the console, as the exit dialog does.
[[noreturn]] void CountThenCloseOnKey() {
  MaximizeConsole();
  HideTextCursor();
  Print("ready");
  for (unsigned long count = 0; !KeyPressed(); ++count) {
    MoveTo(1, 3);
    Print("%lu", count);
  }
  GetKey();
  CloseConsole();
  _exit(0);
}

struct EndingCase {
  const char* name;
  const char* term;
  bool stopped;       // the terminal takes no output (Ctrl-S) from before the ending
  int answerDelayMs;  // the terminal's round trip
  const char* typed;  // the ending: "q" closes the console, Ctrl-C interrupts
  int signal;         // the one that ends the child; 0: it exits with status 0
};

void PrintTo(const EndingCase& row, std::ostream* os) {
  *os << row.name;
}

const EndingCase kEndingCases[] = {
    {"Close", kUnknownTerm, false, 0, "q", 0},
    {"CtrlC", kUnknownTerm, false, 0, "\x03", SIGINT},
    {"CloseStopped", kUnknownTerm, true, 0, "q", 0},
    {"CtrlCStopped", kUnknownTerm, true, 0, "\x03", SIGINT},
    {"CloseAnswers80ms", kUnknownTerm, false, 80, "q", 0},
    {"CloseAnswers300ms", kUnknownTerm, false, 300, "q", 0},
    {"CtrlCAnswers300ms", kUnknownTerm, false, 300, "\x03", SIGINT},
    {"CloseAnswers700ms", kUnknownTerm, false, 700, "q", 0},
    {"CtrlCAnswers700ms", kUnknownTerm, false, 700, "\x03", SIGINT},
    {"CloseNoAlternateScreen", "vt220", false, 0, "q", 0},
    {"CtrlCNoAlternateScreen", "vt220", false, 0, "\x03", SIGINT},
    {"CloseStoppedNoAlternateScreen", "vt220", true, 0, "q", 0},
};

class TerminalEndingTest : public TerminalTest, public testing::WithParamInterface<EndingCase> {};

// However the program ends, and whatever the terminal does, it is gone at
// once (within its terminal's round trip for the answers still due), no
// answer is left for the shell to read, and the window is given back: the
// alternate screen left, or, without one, the window blank with the cursor
// at the top. A stopped terminal gets the restore when it takes output again,
// and nothing of the screen before it.
TEST_P(TerminalEndingTest, EndsAtOnceAndLeavesNothingBehind) {
  const EndingCase& c = GetParam();
  answerDelay = Millis(c.answerDelayMs);
  Start(CountThenCloseOnKey, 80, 24, c.term);
  ASSERT_TRUE(WaitFor("ready")) << output;
  ReadFor(Millis(300 + 2 * c.answerDelayMs));  // frames and answers going
  if (c.stopped) {
    Type("\x13");
    ReadFor(Millis(100));
  }
  std::size_t atEnding = output.size();
  auto ended = Clock::now();
  Type(c.typed);
  int status = WaitExit();
  auto took = std::chrono::duration_cast<Millis>(Clock::now() - ended);
  ASSERT_NE(status, -1) << "still running: held by its output";
  EXPECT_LT(took.count(), 1000 + c.answerDelayMs) << "took " << took.count() << " ms to end";
  if (c.signal == 0) {
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  } else {
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);
  }
  if (c.stopped) Type("\x11");
  ReadFor(Millis(100 + c.answerDelayMs));  // any answer still to come is typed
  ExpectTerminalAsBefore();
  int waiting = -1;
  ASSERT_EQ(ioctl(slave, FIONREAD, &waiting), 0);
  EXPECT_EQ(waiting, 0) << "bytes left in the terminal's input for the shell";
  if (c.stopped) {
    EXPECT_LT(output.size() - atEnding, 64u) << "the screen went after the ending";
  }
  if (std::string(c.term) == kUnknownTerm) {
    ASSERT_GE(output.size(), kRestore.size());
    EXPECT_EQ(output.substr(output.size() - kRestore.size()), kRestore) << output.substr(atEnding);
  } else {
    Shown window = Render(output);
    EXPECT_TRUE(SameWindow(window, Render(""), true)) << Dump(window);
  }
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminalEndingTest, testing::ValuesIn(kEndingCases),
                         [](const testing::TestParamInfo<EndingCase>& row) {
                           return std::string(row.param.name);
                         });

// --- a painter's frames ---

int paintings = 0;

bool AlwaysDiffers() {
  return true;
}

// A new picture every frame: "#n" at the top left.
std::size_t PaintCount(bool, char* out, std::size_t room, std::size_t) {
  int length = std::snprintf(out, room, "\x1b[1;1H#%d", ++paintings);
  return length > 0 && static_cast<std::size_t>(length) < room ? length : 0;
}

const WindowPainter kCountingPainter{AlwaysDiffers, PaintCount};

[[noreturn]] void PaintUntilAKey(const WindowPainter& painter) {
  MaximizeConsole();
  UseWindowPainter(&painter);
  while (!KeyPressed()) {
  }
  CloseConsole();
  _exit(0);
}

[[noreturn]] void PaintCountUntilAKey() {
  PaintUntilAKey(kCountingPainter);
}

const std::string kSyncQuery = "\x1b[?2026$p";
const std::string kBeginSync = "\x1b[?2026h";
const std::string kEndSync = "\x1b[?2026l";

struct SyncCase {
  const char* name;
  const char* term;
  bool asked;          // the query goes
  const char* report;  // what the terminal says to it; null: nothing
  bool wrapped;        // frames after it come whole within an update
};

void PrintTo(const SyncCase& c, std::ostream* os) {
  *os << c.name;
}

const SyncCase kSyncCases[] = {
    {"ReportedModeWrapsEachFrame", "xterm", true, "\x1b[?2026;2$y", true},
    {"ModeNotKnownLeavesFramesAlone", "xterm", true, "\x1b[?2026;0$y", false},
    {"NoReportLeavesFramesAlone", "xterm", true, nullptr, false},
    {"NotAskedOfAnUnknownTerminal", kUnknownTerm, false, nullptr, false},
};

class TerminalSyncTest : public PtyConsoleTest, public testing::WithParamInterface<SyncCase> {};

// A painter's picture is asked about once, before a status request, so the
// report comes before an answer that the endings wait for; where the
// terminal reports the mode, every later frame is drawn whole.
TEST_P(TerminalSyncTest, PainterFramesWithinAnUpdateWhereReported) {
  const SyncCase& c = GetParam();
  Start(PaintCountUntilAKey, 80, 24, c.term);
  ASSERT_TRUE(WaitFor("#3")) << output;
  std::size_t query = output.find(kSyncQuery);
  EXPECT_EQ(query != std::string::npos, c.asked) << output;
  if (c.asked) {
    EXPECT_EQ(output.compare(query + kSyncQuery.size(), kStatusRequest.size(), kStatusRequest), 0)
        << "the status request right after the query";
  }
  if (c.report) Type(c.report);
  std::size_t from = output.size();
  for (int frame = 0; frame < 5; ++frame) ASSERT_TRUE(WaitFor("\x1b[1;1H#")) << output;
  std::size_t begun = Count(output, kBeginSync, from);
  if (c.wrapped) {
    EXPECT_GE(begun, 3u) << output.substr(from);
    EXPECT_NE(output.find(kBeginSync + "\x1b[1;1H#", from), std::string::npos);
    std::size_t last = output.rfind(kBeginSync);
    EXPECT_NE(output.find(kEndSync, last), std::string::npos) << "an update begun and not ended";
  } else {
    EXPECT_EQ(begun, 0u) << output.substr(from);
  }
  EXPECT_EQ(Count(output, kSyncQuery), c.asked ? 1u : 0u);
  Type("q");
  int status = WaitExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
}

INSTANTIATE_TEST_SUITE_P(Sync, TerminalSyncTest, testing::ValuesIn(kSyncCases),
                         [](const testing::TestParamInfo<SyncCase>& row) {
                           return std::string(row.param.name);
                         });

// More than a pseudo-terminal holds on its way (about 68 KB): a frame that
// nobody reads stays cut short, its update begun and not ended.
constexpr std::size_t kLargeFrame = 120'000;

std::size_t PaintLarge(bool, char* out, std::size_t room, std::size_t) {
  std::size_t length = room < kLargeFrame ? room : kLargeFrame;
  std::memset(out, 'x', length);
  return length;
}

const WindowPainter kLargePainter{AlwaysDiffers, PaintLarge};

[[noreturn]] void PaintLargeUntilAKey() {
  PaintUntilAKey(kLargePainter);
}

struct CutFrameCase {
  const char* name;
  const char* term;
  const char* report;  // typed to the query; null: the entry says, nothing is asked
  const char* typed;   // the ending; "": `signal` is sent
  int signal;
  bool synced;  // the frames are drawn within updates
};

void PrintTo(const CutFrameCase& c, std::ostream* os) {
  *os << c.name;
}

const char kModeSet[] = "\x1b[?2026;2$y";
// What xterm's entry (and the one with synchronised output, made from it)
// gives the window back with.
const std::string kXtermRestore =
    "\x1b(B\x1b[m\x1b[0 q\x1b[?12l\x1b[?25h\x1b[H\x1b[2J\x1b[?1049l\x1b[23;0;0t";

const CutFrameCase kCutFrameCases[] = {
    {"ReportedThenQuit", "xterm", kModeSet, "q", 0, true},
    {"ReportedThenTerminated", "xterm", kModeSet, "", SIGTERM, true},
    {"ReportedThenHungUp", "xterm", kModeSet, "", SIGHUP, true},
    {"ReportedThenCrashed", "xterm", kModeSet, "", SIGSEGV, true},
    {"EntryThenTerminated", kSyncTerm, nullptr, "", SIGTERM, true},
    {"NotKnownThenTerminated", "xterm", "\x1b[?2026;0$y", "", SIGTERM, false},
};

class TerminalCutFrameTest : public PtyConsoleTest,
                             public testing::WithParamInterface<CutFrameCase> {
 protected:
  void SetUp() override {
    terminfo = CompileSyncTerminfo();
    ASSERT_NE(terminfo, "");
    setenv("TERMINFO", terminfo.c_str(), 1);  // for the child
  }
  void TearDown() override {
    PtyConsoleTest::TearDown();
    unsetenv("TERMINFO");
    RemoveTempDir(terminfo);
  }
  // The last bytes the terminal got, for a failure's message.
  std::string Tail() const { return output.substr(output.size() > 120 ? output.size() - 120 : 0); }

  std::string terminfo;
};

// The program ends while the terminal holds a frame cut short (it reads
// nothing more, so the frame's update is begun and its end never goes): the
// restore ends the update, so the terminal shows the window given back at
// once instead of holding its display; a terminal without synchronised
// output gets the restore alone.
TEST_P(TerminalCutFrameTest, RestoreEndsTheOpenUpdate) {
  const CutFrameCase& c = GetParam();
  Start(PaintLargeUntilAKey, 80, 24, c.term);
  if (c.report) {
    ASSERT_TRUE(WaitFor(kSyncQuery)) << Tail();
    Type(c.report);
  }
  // Frames after the report, or from the start for the entry, are whole
  // within an update where the terminal has it.
  ASSERT_TRUE(WaitFor(c.synced ? kBeginSync + "x" : kStatusRequest)) << Tail();
  ASSERT_TRUE(WaitOutputStalled()) << "the terminal still takes output";
  if (c.typed[0] != '\0') {
    Type(c.typed);
  } else {
    ASSERT_EQ(kill(child, c.signal), 0);
  }
  int status = WaitExit();
  ASSERT_NE(status, -1) << "still running";
  if (c.signal == 0) {
    EXPECT_TRUE(WIFEXITED(status)) << status;
  } else {
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);
  }
  ExpectTerminalAsBefore();
  const std::string restore = c.synced ? kXtermRestore + kEndSync : kXtermRestore;
  ASSERT_TRUE(WaitFor(restore)) << Tail();
  ReadFor(Millis(20));
  EXPECT_EQ(output.substr(output.size() - restore.size()), restore) << Tail();
  if (c.synced) {
    std::size_t begun = output.rfind(kBeginSync);
    EXPECT_EQ(output.find(kEndSync, begun), output.size() - kEndSync.size())
        << "the last frame was not cut short";
  } else {
    EXPECT_EQ(output.find(kBeginSync), std::string::npos);
    EXPECT_EQ(output.find(kEndSync), std::string::npos) << "an end to no update";
  }
}

INSTANTIATE_TEST_SUITE_P(Sync, TerminalCutFrameTest, testing::ValuesIn(kCutFrameCases),
                         [](const testing::TestParamInfo<CutFrameCase>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
