// The terminal console in a pseudo-terminal: a child runs console calls on
// the terminal's slave side, the test types on the master side and reads
// what the child shows there.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <ostream>
#include <string>

#include "console/console.h"

namespace {

using Clock = std::chrono::steady_clock;
// What the console writes to give the window back.
const std::string kRestore = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l";
constexpr auto kPatience = std::chrono::seconds(5);  // only a limit for a broken console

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

void NoCoreDumps() {
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

class TerminalTest : public testing::Test {
 protected:
  void TearDown() override {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
    if (child > 0 && !exited) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
  }

  // Runs `body` in a child whose controlling terminal is a new pseudo-
  // terminal (80x24 by default); its state before is kept in `before`.
  void Start(void (*body)(), unsigned short columns = 80, unsigned short rows = 24) {
    winsize size{rows, columns, 0, 0};
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(master);
      NoCoreDumps();
      if (login_tty(slave) < 0) _exit(99);
      body();
      _exit(0);
    }
  }

  // Reads the child's output until `text` has come after what was seen.
  bool WaitFor(const std::string& text) {
    auto end = Clock::now() + kPatience;
    for (;;) {
      std::size_t found = output.find(text, seen);
      if (found != std::string::npos) {
        seen = found + text.size();
        return true;
      }
      if (!ReadSome(end)) return false;
    }
  }

  // Takes in output until the deadline; false when it passed with nothing.
  bool ReadSome(Clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return false;
    pollfd readable{master, POLLIN, 0};
    if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) return false;
    char bytes[4096];
    ssize_t n = read(master, bytes, sizeof bytes);
    if (n <= 0) return false;
    output.append(bytes, n);
    return true;
  }

  void Type(const std::string& keys) {
    ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // The child's wait status once it ended, reading its output meanwhile;
  // -1 when it was still running at the limit.
  int WaitExit() {
    auto end = Clock::now() + kPatience;
    while (Clock::now() < end) {
      int status = 0;
      if (waitpid(child, &status, WNOHANG) == child) {
        exited = true;
        return status;
      }
      if (master >= 0 && !ReadSome(Clock::now() + std::chrono::milliseconds(10))) {
        pollfd none{-1, 0, 0};
        poll(&none, 1, 10);
      }
    }
    return -1;
  }

  std::string After(const std::string& mark) {
    std::size_t at = output.find(mark);
    return at == std::string::npos ? std::string() : output.substr(at + mark.size());
  }

  void ExpectTerminalAsBefore() {
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0);
    EXPECT_EQ(after.c_line, before.c_line);
    EXPECT_EQ(cfgetispeed(&after), cfgetispeed(&before));
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
  }

  int master = -1;
  int slave = -1;
  pid_t child = -1;
  bool exited = false;
  termios before{};
  std::string output;
  std::size_t seen = 0;
};

struct KeysCase {
  const char* name;
  std::string typed;
  std::string shown;  // by the child, after "ready"
};

const KeysCase kKeysCases[] = {
    {"LoneEscapeAfterTheWait", "\x1b", "[27]"},
    {"EnterIsThirteen", "\r", "[13]"},
    {"CtrlDIsAKey", "\x04", "[4]"},
    {"ArrowIsZeroThenSecondCode", "\x1b[A", "[0][72]"},
    {"ArrowSs3", "\x1bOB", "[0][80]"},
    {"F1LinuxConsole", "\x1b[[A", "[0][59]"},
    {"F12", "\x1b[24~", "[0][134]"},
    {"EscapeThenLetter", "\x1bx", "[27][120]"},
    {"UnknownSequenceSwallowed", "\x1b[99~a", "[97]"},
    {"Utf8CharacterIsOneKey", "\xc3\xa9", "[233]"},
    {"KeysInOneBurst", "ab\x1b[Bc", "[97][98][0][80][99]"},
};

class TerminalKeysTest : public TerminalTest, public testing::WithParamInterface<KeysCase> {};

// Every key comes once and nothing else comes: a closing 'z' shows right
// after the keys.
TEST_P(TerminalKeysTest, GivesTheKeyCodes) {
  Start(EchoKeys);
  ASSERT_TRUE(WaitFor("ready"));
  Type(GetParam().typed);
  ASSERT_TRUE(WaitFor(GetParam().shown)) << output;
  Type("z");
  ASSERT_TRUE(WaitFor("[122]"));
  EXPECT_EQ(After("ready"), GetParam().shown + "[122]");
}

INSTANTIATE_TEST_SUITE_P(Typed, TerminalKeysTest, testing::ValuesIn(kKeysCases),
                         [](const testing::TestParamInfo<KeysCase>& row) {
                           return std::string(row.param.name);
                         });

struct LineCase {
  const char* name;
  std::string typed;
  std::string shown;  // by the child, after "ready"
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
};

class TerminalLineTest : public TerminalTest, public testing::WithParamInterface<LineCase> {};

TEST_P(TerminalLineTest, EditsTheLine) {
  Start(KeyThenLines);
  ASSERT_TRUE(WaitFor("ready"));
  Type(GetParam().typed);
  ASSERT_TRUE(WaitFor(GetParam().shown)) << output;
  EXPECT_EQ(After("ready"), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Typed, TerminalLineTest, testing::ValuesIn(kLineCases),
                         [](const testing::TestParamInfo<LineCase>& row) {
                           return std::string(row.param.name);
                         });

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
  ASSERT_TRUE(WaitFor("readyidle"));
  Type("\x1b[A");
  ASSERT_TRUE(WaitFor("pressed[0]+[72]-")) << output;
}

TEST_F(TerminalTest, KeyPressedSeesALoneEscapeAfterTheWait) {
  Start(PollThenKeys);
  ASSERT_TRUE(WaitFor("readyidle"));
  Type("\x1b");
  ASSERT_TRUE(WaitFor("pressed[27]-")) << output;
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
  ASSERT_TRUE(WaitFor("ready"));
  termios raw;
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_NE(raw.c_lflag & ISIG, 0u);
  Type("q");
  int status = WaitExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  ExpectTerminalAsBefore();
  ASSERT_TRUE(WaitFor(kRestore)) << output;
  EXPECT_EQ(After("ready"), kRestore);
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

// The child dies of the signal, with the terminal given back first.
TEST_P(TerminalSignalTest, GivesTheTerminalBack) {
  Start(ModelThenKeys);
  ASSERT_TRUE(WaitFor("ready"));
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
  EXPECT_EQ(After("ready"), kRestore);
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
  const char* afterKey;  // shown once a key is typed after the resume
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

class TerminalSuspendTest : public TerminalTest, public testing::WithParamInterface<SuspendCase> {};

// Ctrl-Z gives the terminal back and stops; on resume the terminal is taken
// again and the screen painted from the model, cursor still hidden, and the
// program goes on where it was.
TEST_P(TerminalSuspendTest, GivesBackAndRepaintsOnResume) {
  shellJob = GetParam().job;
  Start(ShellWithJob);
  ASSERT_TRUE(WaitFor("ready"));
  Type("\x1a");
  ASSERT_TRUE(WaitFor(kRestore)) << output;
  ASSERT_TRUE(WaitFor("stopped:same")) << output;
  ASSERT_TRUE(WaitFor("\x1b[?1049h")) << output;
  ASSERT_TRUE(WaitFor("\x1b[1;1Hready\x1b[5;1H         MODEL TEXT\x1b[1;6H")) << output;
  std::string repaint = output.substr(output.find("stopped:same"));
  EXPECT_EQ(repaint.find("\x1b[?25h"), std::string::npos) << "cursor shown after resume";
  termios raw;
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  EXPECT_EQ(raw.c_lflag & ICANON, 0u);
  Type("k");
  ASSERT_TRUE(WaitFor(GetParam().afterKey)) << output;
}

INSTANTIATE_TEST_SUITE_P(Jobs, TerminalSuspendTest, testing::ValuesIn(kSuspendCases),
                         [](const testing::TestParamInfo<SuspendCase>& row) {
                           return std::string(row.param.name);
                         });

// Stops itself with output collected and not yet written, then goes on.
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

// Output collected before a stop goes only to the window painted on resume,
// never onto the screen given back to the shell.
TEST_F(TerminalTest, OutputPendingAtAStopGoesOnlyToTheRepaint) {
  shellJob = StopWithOutputPending;
  Start(ShellWithJob);
  ASSERT_TRUE(WaitFor("after")) << output;
  std::size_t stopped = output.find("stopped:same");
  ASSERT_NE(stopped, std::string::npos) << output;
  std::size_t taken = output.find("\x1b[?1049h", stopped);
  ASSERT_NE(taken, std::string::npos) << output;
  EXPECT_GT(output.find("PENDING"), taken) << output;
  EXPECT_NE(output.find("PENDING", taken), std::string::npos) << output;
}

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

// Row 24 is the last of an 80x24 window, where a line end scrolls; in a
// taller window it does not, and the cursor goes below the screens.
struct WindowCase {
  const char* name;
  unsigned short rows;
  const char* sent;
};

const WindowCase kWindowCases[] = {
    {"Rows24Scrolls", 24, "A\r\nB"},
    {"Rows30GoesBelow", 30, "A\r\n\x1b[24;1HB"},
};

void PrintTo(const WindowCase& c, std::ostream* os) {
  *os << c.name;
}

class TerminalWindowTest : public TerminalTest, public testing::WithParamInterface<WindowCase> {};

TEST_P(TerminalWindowTest, LineEndOnTheLastScreenRow) {
  Start(LineEndOnRow24, 80, GetParam().rows);
  ASSERT_TRUE(WaitFor("ready"));
  EXPECT_NE(output.find(GetParam().sent), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Heights, TerminalWindowTest, testing::ValuesIn(kWindowCases),
                         [](const testing::TestParamInfo<WindowCase>& row) {
                           return std::string(row.param.name);
                         });

TEST_F(TerminalTest, ResizeRepaintsWithinTheNewWindow) {
  Start(ModelThenKeys);
  ASSERT_TRUE(WaitFor("ready"));
  winsize larger{30, 100, 0, 0};
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &larger), 0);
  ASSERT_TRUE(WaitFor("\x1b[2J")) << output;
  ASSERT_TRUE(WaitFor("\x1b[1;1Hready\x1b[5;1H         MODEL TEXT\x1b[1;6H")) << output;
  winsize narrow{10, 12, 0, 0};
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &narrow), 0);
  ASSERT_TRUE(WaitFor("\x1b[2J")) << output;
  ASSERT_TRUE(WaitFor("\x1b[1;1Hready\x1b[5;1H         MOD\x1b[1;6H")) << output;
  Type("k");
  ASSERT_TRUE(WaitFor("[107]")) << output;
}

// The window as a terminal shows it after `bytes`: the cells, and where the
// cursor is. Cursor moves, erases and text are followed (past the last
// column the cursor waits there, a backspace then moves it back from the last
// column, as xterm does); other sequences change nothing here.
struct Shown {
  std::string rows[24];
  int column = 1;
  int row = 1;
};

void Scroll(Shown& shown) {
  for (int r = 0; r < 23; ++r) shown.rows[r] = shown.rows[r + 1];
  shown.rows[23] = std::string(80, ' ');
}

void NextLine(Shown& shown) {
  if (shown.row < 24) {
    ++shown.row;
  } else {
    Scroll(shown);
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
  if (bytes[at] == 'J' && params[0] == 2) {
    for (std::string& r : shown.rows) r.assign(80, ' ');
  }
  return at + 1;
}

Shown Render(const std::string& bytes) {
  Shown shown;
  for (std::string& r : shown.rows) r.assign(80, ' ');
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    char c = bytes[at];
    if (c == '\x1b' && at + 1 < bytes.size() && bytes[at + 1] == '[') {
      at = Control(shown, bytes, at + 2) - 1;
    } else if (c == '\x1b' && at + 1 < bytes.size() && bytes[at + 1] == ']') {
      at = bytes.find('\x07', at);  // a marker the tests write: nothing shown
      if (at == std::string::npos) break;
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

// What a child writes past the console once a KeyPressed has sent all the
// console had: an OSC sequence, which terminals ignore.
const std::string kDone = "\x1b]q47-done\x07";

// Sends what the console collected, then the marker; then waits for keys.
[[noreturn]] void MarkDoneThenWait() {
  KeyPressed();
  if (write(STDOUT_FILENO, kDone.data(), kDone.size()) < 0) _exit(1);
  for (;;) GetKey();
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
  std::string sent;  // between "ready" and the marker
  int column;        // a cell shown from there on `row`, and the cursor after
  int row;
  std::string text;
  int cursorColumn;
  int cursorRow;
};

const QuietCase kQuietCases[] = {
    {"RepeatedPromptSentOnce", RepeatPrompt, "\x1b[24;1HPress + increase averaging 16    ", 1, 24,
     "Press + increase averaging 16     ", 34, 24},
    {"HiddenRepeatedPromptSentOnce", HiddenRepeatPrompt,
     "\x1b[?25l\x1b[24;1HPress + increase averaging 16    ", 1, 24,
     "Press + increase averaging 16     ", 34, 24},
    {"UnchangedTextElsewhereMovesTheShownCursor", UnchangedElsewhere,
     "\x1b[5;10Habc\x1b[7;30Hx\x1b[5;13H", 10, 5, "abc", 13, 5},
    {"ChangedTextSentUnchangedEndNot", ChangedTextAndUnchangedEnd,
     "\x1b[?25l\x1b[5;10Habc          end\x1b[5;10Habd\x1b[5;10Habe          enD", 10, 5,
     "abe          enD", 26, 5},
    {"CursorShownWhereMovedWhileHidden", ShownWhereMovedWhileHidden,
     "\x1b[?25l\x1b[5;10Habc\x1b[2;40H\x1b[?25h\x1b[0 q", 10, 5, "abc", 40, 2},
    {"LineEndGoesOutFromTheCursor", SameEchoAfterEnter, "\x1b[3;1Hab\x1b[3;1Hab\r\ncd", 1, 4, "cd",
     3, 4},
    {"EraseFromPastTheLastColumn", EraseFromPastTheLastColumn,
     "\x1b[3;71H0123456789\x1b[3;80H \x1b[3;80H", 71, 3, "012345678 ", 80, 3},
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
  MarkDoneThenWait();
}

// Output that would not change the window is not sent; what is sent leaves
// the window and the shown cursor as the program put them; and then nothing
// more comes while the child waits.
TEST_P(TerminalQuietTest, SendsOnlyWhatChangesTheWindow) {
  quietCase = &GetParam();
  Start(RunQuietCase);
  ASSERT_TRUE(WaitFor(kDone)) << output;
  std::string sent = After("ready");
  EXPECT_EQ(sent.substr(0, sent.size() - kDone.size()), GetParam().sent);
  Shown shown = Render(output);
  const QuietCase& c = GetParam();
  EXPECT_EQ(shown.rows[c.row - 1].substr(c.column - 1, c.text.size()), c.text);
  EXPECT_EQ(shown.rows[0].substr(0, 5), "ready");
  EXPECT_EQ(shown.column, c.cursorColumn);
  EXPECT_EQ(shown.row, c.cursorRow);
  std::size_t marked = output.size();
  ReadSome(Clock::now() + std::chrono::milliseconds(200));
  EXPECT_EQ(output.substr(marked), "");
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
  MarkDoneThenWait();
}

// After the repaint on resume the unchanged text still goes unsent, and the
// window shows what the program drew.
TEST_F(TerminalTest, RepaintOnResumeKeepsUnchangedTextUnsent) {
  shellJob = ModelRepeatedWhilePolling;
  Start(ShellWithJob);
  ASSERT_TRUE(WaitFor("ready"));
  Type("\x1a");
  ASSERT_TRUE(WaitFor("stopped:same")) << output;
  const std::string repainted = "\x1b[1;1Hready\x1b[5;1H         MODEL TEXT\x1b[5;20H";
  ASSERT_TRUE(WaitFor(repainted)) << output;
  std::size_t resumed = output.find("\x1b[?1049h", output.find("stopped:same"));
  ReadSome(Clock::now() + std::chrono::milliseconds(100));
  Type("k");
  ASSERT_TRUE(WaitFor(kDone)) << output;
  EXPECT_EQ(After(repainted), "pressed" + kDone);
  Shown shown = Render(output.substr(resumed));
  EXPECT_EQ(shown.rows[0].substr(0, 6), "ready ");
  EXPECT_EQ(shown.rows[4].substr(0, 27), "         MODEL TEXTpressed ");
  EXPECT_EQ(shown.column, 27);
  EXPECT_EQ(shown.row, 5);
}

[[noreturn]] void MoveOutsideThenEcho() {
  MaximizeConsole();
  Print("ready");
  MoveTo(30, 5);  // past the last column
  MoveTo(5, 12);  // past the last row
  MoveTo(20, 10);
  Print("corner");
  for (;;) GetKeyEcho();
}

// In a 20x10 window: positions outside are ignored, the corner is not.
// GetKeyEcho shows printable keys and writes nothing for the others.
TEST_F(TerminalTest, MoveToOutsideTheWindowIgnoredAndEchoShowsPrintables) {
  Start(MoveOutsideThenEcho, 20, 10);
  ASSERT_TRUE(WaitFor("ready")) << output;
  Type(
      "2\x1b[A\x1b"
      "3");
  ASSERT_TRUE(WaitFor("3")) << output;
  EXPECT_EQ(After("ready"), "\x1b[10;20Hcorner23");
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
  child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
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
  std::string typed = "a12\n34";
  ASSERT_EQ(write(keys[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  close(keys[1]);
  int status = WaitExit();
  while (ReadSome(Clock::now() + std::chrono::milliseconds(100))) {
  }
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(output.find("[97]12\r\n<12\\n>34<34>end"), std::string::npos) << output;
  EXPECT_EQ(output.find("not reached"), std::string::npos);
  EXPECT_EQ(output.find("\x1b[?1049h"), std::string::npos) << "alternate screen on a pipe";
}

}  // namespace
