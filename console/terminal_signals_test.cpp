// Every signal whose default action ends the program gives the terminal
// back first, without ever waiting on a terminal that takes no output. A
// child runs the console on a pseudo-terminal's slave side; the test sends
// the signal and reads, or does not read, the master side.
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "console/console.h"

namespace {

using Clock = std::chrono::steady_clock;
// What the console writes to give the window back, with the VT100 sequences
// it uses for a TERM not in the terminfo database.
const std::string kRestore = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l";
constexpr auto kPatience = std::chrono::seconds(5);  // only a limit for a handler that hangs

[[noreturn]] void WaitForKeys() {
  MaximizeConsole();
  Print("ready");
  for (;;) GetKey();
}

// Changes the whole screen but "ready" again and again, so frames keep
// coming until the terminal takes no more.
[[noreturn]] void FloodScreen() {
  MaximizeConsole();
  Print("ready");
  for (;;) {
    for (int row = 2; row <= 24; ++row) {
      MoveTo(1, row);
      Print("%-79d", row * 1000 + static_cast<int>(Clock::now().time_since_epoch().count() % 997));
    }
    KeyPressed();
  }
}

class TerminalSignals : public testing::Test {
 protected:
  void TearDown() override {
    if (child > 0 && !exited) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }

  void Start(void (*body)()) {
    winsize size{24, 80, 0, 0};
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(master);
      rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      setenv("TERM", "q47-test-terminal", 1);
      if (login_tty(slave) < 0) _exit(99);
      body();
      _exit(0);
    }
  }

  // Takes in output for up to `wait`; false when none came.
  bool ReadSome(std::chrono::milliseconds wait) {
    pollfd readable{master, POLLIN, 0};
    if (poll(&readable, 1, static_cast<int>(wait.count())) <= 0) return false;
    char bytes[4096];
    ssize_t n = read(master, bytes, sizeof bytes);
    if (n <= 0) return false;
    output.append(bytes, n);
    return true;
  }

  bool WaitFor(const std::string& text) {
    auto end = Clock::now() + kPatience;
    while (output.find(text) == std::string::npos) {
      if (Clock::now() >= end || !ReadSome(std::chrono::milliseconds(100))) return false;
    }
    return true;
  }

  // The child's wait status once it ended, -1 past the patience. With
  // `reading` false the terminal's output is left unread meanwhile.
  int WaitExit(bool reading) {
    auto end = Clock::now() + kPatience;
    while (Clock::now() < end) {
      int status = 0;
      if (waitpid(child, &status, WNOHANG) == child) {
        exited = true;
        return status;
      }
      if (!reading || !ReadSome(std::chrono::milliseconds(10))) usleep(10'000);
    }
    return -1;
  }

  void ExpectTerminalAsBefore() {
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0);
  }

  int master = -1;
  int slave = -1;
  pid_t child = -1;
  bool exited = false;
  termios before{};
  std::string output;
};

struct EndingSignal {
  const char* name;
  int signal;
};

void PrintTo(const EndingSignal& row, std::ostream* os) {
  *os << row.name;
}

// Every signal whose default action ends the process (signal(7)), the
// real-time ones by their first and last.
const EndingSignal kEndingSignals[] = {
    {"Hup", SIGHUP},       {"Int", SIGINT},       {"Quit", SIGQUIT}, {"Ill", SIGILL},
    {"Trap", SIGTRAP},     {"Abrt", SIGABRT},     {"Bus", SIGBUS},   {"Fpe", SIGFPE},
    {"Usr1", SIGUSR1},     {"Segv", SIGSEGV},     {"Usr2", SIGUSR2}, {"Alrm", SIGALRM},
    {"Term", SIGTERM},     {"Stkflt", SIGSTKFLT}, {"Xcpu", SIGXCPU}, {"Xfsz", SIGXFSZ},
    {"Vtalrm", SIGVTALRM}, {"Prof", SIGPROF},     {"Io", SIGIO},     {"Pwr", SIGPWR},
    {"Sys", SIGSYS},       {"RtMin", -1},         {"RtMax", -2},
};

int SignalOf(const EndingSignal& row) {
  if (row.signal == -1) return SIGRTMIN;
  if (row.signal == -2) return SIGRTMAX;
  return row.signal;
}

class EveryEndingSignal : public TerminalSignals,
                          public testing::WithParamInterface<EndingSignal> {};

// The program dies of the signal, with the terminal given back first.
TEST_P(EveryEndingSignal, GivesTheTerminalBackAndDiesOfIt) {
  Start(WaitForKeys);
  ASSERT_TRUE(WaitFor("ready"));
  kill(child, SignalOf(GetParam()));
  int status = WaitExit(true);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SignalOf(GetParam()));
  ExpectTerminalAsBefore();
  ASSERT_TRUE(WaitFor(kRestore)) << output;
  // The frames end with "ready" shown; the restore comes after them, whole
  // and last.
  EXPECT_GT(output.find(kRestore), output.find("ready")) << output;
  EXPECT_EQ(output.substr(output.size() - kRestore.size()), kRestore) << output;
}

INSTANTIATE_TEST_SUITE_P(Table, EveryEndingSignal, testing::ValuesIn(kEndingSignals),
                         [](const auto& row) { return std::string(row.param.name); });

struct StalledCase {
  const char* name;
  void (*job)();
  bool stopKey;  // Ctrl-S typed: the terminal holds all output
  int signal;
};

void PrintTo(const StalledCase& row, std::ostream* os) {
  *os << row.name;
}

const StalledCase kStalledCases[] = {
    {"NobodyReadsTerm", FloodScreen, false, SIGTERM},
    {"NobodyReadsQuit", FloodScreen, false, SIGQUIT},
    {"NobodyReadsHangUp", FloodScreen, false, SIGHUP},
    {"CtrlSTerm", WaitForKeys, true, SIGTERM},
    {"CtrlSQuit", WaitForKeys, true, SIGQUIT},
};

class StalledOutput : public TerminalSignals, public testing::WithParamInterface<StalledCase> {};

// With the terminal taking no output, the handler drops what it cannot
// write, gives the terminal modes back all the same, and the program ends.
TEST_P(StalledOutput, NeverHoldsTheHandler) {
  Start(GetParam().job);
  ASSERT_TRUE(WaitFor("ready"));
  if (GetParam().stopKey) {
    ASSERT_EQ(write(master, "\x13", 1), 1);
  }
  usleep(200'000);  // for the terminal's buffer to fill and the child to wait in its write
  kill(child, GetParam().signal);
  int status = WaitExit(false);
  ASSERT_TRUE(WIFSIGNALED(status)) << "still running: the handler waits on the terminal";
  EXPECT_EQ(WTERMSIG(status), GetParam().signal);
  ExpectTerminalAsBefore();
}

INSTANTIATE_TEST_SUITE_P(Table, StalledOutput, testing::ValuesIn(kStalledCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
