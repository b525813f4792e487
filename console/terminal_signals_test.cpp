// Every signal whose default action ends the program gives the terminal
// back first, without ever waiting on a terminal that takes no output. A
// child runs the console on a pseudo-terminal's slave side; the test sends
// the signal and reads, or does not read, the master side.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ostream>
#include <string>

#include "console/console.h"
#include "testing/pty_console_fixture.h"

namespace {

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

// These tests leave the console's status requests unanswered.
class TerminalSignals : public PtyConsoleTest {
 protected:
  void SetUp() override { answering = false; }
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
  ASSERT_TRUE(WaitOutputStalled()) << "the terminal still takes output";
  kill(child, GetParam().signal);
  int status = WaitExit(false);
  ASSERT_TRUE(WIFSIGNALED(status)) << "still running: the handler waits on the terminal";
  EXPECT_EQ(WTERMSIG(status), GetParam().signal);
  ExpectTerminalAsBefore();
}

INSTANTIATE_TEST_SUITE_P(Table, StalledOutput, testing::ValuesIn(kStalledCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
