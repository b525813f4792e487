// Every signal whose default action ends the program gives the terminal
// back first, without ever waiting on a terminal that takes no output. A
// child runs the console on a pseudo-terminal's slave side; the test sends
// the signal and reads, or does not read, the master side.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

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

// Polled mode in small: the screen changes between key tests.
[[noreturn]] void PollForKeys() {
  MaximizeConsole();
  Print("ready");
  for (int i = 0;; ++i) {
    MoveTo(1, 2);
    Print("%d", i);
    KeyPressed();
  }
}

int shellReport[2] = {-1, -1};  // the shell's reports, for the test
bool jobIgnoresHangUp;          // started under nohup

void Report(const char* format, int value) {
  char line[64];
  int length = std::snprintf(line, sizeof line, format, value);
  if (write(shellReport[1], line, length) < 0) _exit(1);
}

// A shell in small, as bash is at a hang-up: runs PollForKeys as its
// foreground job and reports the job's process id; at its SIGHUP (the
// kernel signals a hang-up to the session's leader, the shell) it sends its
// job SIGHUP and SIGCONT, once, says so, and reports how the job ended.
[[noreturn]] void ShellForwardingTheHangUp() {
  sigset_t hangUp;
  sigemptyset(&hangUp);
  sigaddset(&hangUp, SIGHUP);
  sigprocmask(SIG_BLOCK, &hangUp, nullptr);
  pid_t job = fork();
  if (job == 0) {
    sigprocmask(SIG_UNBLOCK, &hangUp, nullptr);
    if (jobIgnoresHangUp) signal(SIGHUP, SIG_IGN);
    setpgid(0, 0);
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(STDIN_FILENO, getpid());
    signal(SIGTTOU, SIG_DFL);
    PollForKeys();
  }
  setpgid(job, job);
  Report("job %d;", job);
  int received = 0;
  sigwait(&hangUp, &received);
  kill(job, SIGHUP);
  kill(job, SIGCONT);
  Report("forwarded%d;", 0);
  int status = 0;
  while (waitpid(job, &status, WUNTRACED) == job && WIFSTOPPED(status))
    Report("stopped by %d;", WSTOPSIG(status));
  if (WIFSIGNALED(status)) {
    Report("signal %d;", WTERMSIG(status));
  } else {
    Report("exited %d;", WEXITSTATUS(status));
  }
  _exit(0);
}

struct StopRaceCase {
  const char* name;
  bool stopFirst;  // Ctrl-Z, then the hang-up; else the hang-up, then Ctrl-Z
  bool nohup;
  const char* ending;  // how the job ends
};

void PrintTo(const StopRaceCase& row, std::ostream* os) {
  *os << row.name;
}

// Under nohup the hang-up is ignored and the job goes on until it finds
// its terminal gone; else it dies of the hang-up. Never stopped for good.
const StopRaceCase kStopRaceCases[] = {
    {"StopThenHangUp", true, false, "signal 1;"},
    {"StopThenHangUpUnderNohup", true, true, "exited "},
    {"HangUpThenStop", false, false, "signal 1;"},
    {"HangUpThenStopUnderNohup", false, true, "exited "},
};

// The state letter and wait channel of a process, for a failure's message.
std::string ProcessState(pid_t pid) {
  std::string state;
  for (const char* file : {"stat", "wchan"}) {
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/" + file).c_str(), "r");
    if (!f) continue;
    char text[512] = "";
    if (std::fgets(text, sizeof text, f)) state += std::string(text) + " ";
    std::fclose(f);
  }
  return state;
}

class StopRace : public TerminalSignals, public testing::WithParamInterface<StopRaceCase> {
 protected:
  void TearDown() override {
    if (job > 0) kill(job, SIGKILL);  // one left stopped
    for (int& fd : shellReport) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
    TerminalSignals::TearDown();
  }

  // What the shell reported, read until `part` came or the limit.
  bool ReadReport(const std::string& part) {
    auto end = Clock::now() + kPatience;
    while (report.find(part) == std::string::npos && Clock::now() < end) {
      pollfd in{shellReport[0], POLLIN, 0};
      if (poll(&in, 1, 50) <= 0) continue;
      char bytes[64];
      ssize_t n = read(shellReport[0], bytes, sizeof bytes);
      if (n <= 0) break;
      report.append(bytes, n);
    }
    return report.find(part) != std::string::npos;
  }

  std::string report;
  pid_t job = -1;
};

// The stop waits for the status answer of a terminal that never answers
// (up to 3 s), and the hang-up comes meanwhile: the shell passes SIGHUP and
// SIGCONT on, then the terminal closes. Or the hang-up's SIGHUP comes first
// (sent to the job, as when the session's leader is gone), then the stop,
// then the terminal closes and the shell passes the hang-up on. Either way
// the job ends as it would have without the stop.
TEST_P(StopRace, HangUpAndStopEndTheJob) {
  const StopRaceCase& c = GetParam();
  ASSERT_EQ(pipe(shellReport), 0);
  jobIgnoresHangUp = c.nohup;
  Start(ShellForwardingTheHangUp);
  ASSERT_TRUE(ReadReport(";"));
  ASSERT_EQ(std::sscanf(report.c_str(), "job %d;", &job), 1) << report;
  ASSERT_TRUE(WaitFor("ready"));
  if (c.stopFirst) {
    Type("\x1a");
    ASSERT_TRUE(WaitFor(kRestore)) << output;
    std::this_thread::sleep_for(Millis(300));
    kill(child, SIGHUP);
    ASSERT_TRUE(ReadReport("forwarded")) << report;
  } else {
    kill(job, SIGHUP);
    Type("\x1a");
    std::this_thread::sleep_for(Millis(300));
  }
  HangUpPty(pty);
  ASSERT_TRUE(ReadReport(c.ending))
      << "the job is still there: " << report << " " << ProcessState(job);
  job = -1;
}

INSTANTIATE_TEST_SUITE_P(Table, StopRace, testing::ValuesIn(kStopRaceCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
