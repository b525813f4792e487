// One polled reading's screen output through the terminal console, which
// runs on a pseudo-terminal whose master a thread drains as fast as it comes.
// The benchmark's own report goes to the stdout it was started with.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <streambuf>
#include <thread>

#include "console/console.h"
#include "polled/block_stats.h"
#include "polled/panel.h"
#include "posix/write_all.h"

namespace {

// A stream buffer writing straight to a file descriptor.
class FdBuf : public std::streambuf {
 public:
  explicit FdBuf(int fd) : fd_(fd) {}

 protected:
  int overflow(int c) override {
    if (c == EOF) return 0;
    char ch = static_cast<char>(c);
    return write(fd_, &ch, 1) == 1 ? c : EOF;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    return WriteAll(fd_, s, static_cast<size_t>(n)) ? n : 0;
  }

 private:
  int fd_;
};

struct Pty {
  int master = -1;
  int savedIn = -1;
  int savedOut = -1;
  std::atomic<bool> stop{false};
  std::atomic<unsigned long long> drained{0};
  std::thread drainer;
};
Pty pty;

void Drain() {
  char buffer[65536];
  while (!pty.stop.load()) {
    pollfd p = {pty.master, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    ssize_t n = read(pty.master, buffer, sizeof buffer);
    if (n > 0) pty.drained += static_cast<unsigned long long>(n);
    if (n < 0 && errno != EAGAIN && errno != EINTR) return;
  }
}

// Puts the console's stdin and stdout on a fresh 80x24 pty.
bool OpenConsolePty() {
  int slave = -1;
  winsize size = {24, 80, 0, 0};
  if (openpty(&pty.master, &slave, nullptr, nullptr, &size) != 0) return false;
  pty.savedIn = dup(0);
  pty.savedOut = dup(1);
  if (pty.savedIn < 0 || pty.savedOut < 0) return false;
  dup2(slave, 0);
  dup2(slave, 1);
  close(slave);
  pty.drainer = std::thread(Drain);
  return true;
}

void CloseConsolePty() {
  pty.stop = true;
  pty.drainer.join();
  dup2(pty.savedIn, 0);
  dup2(pty.savedOut, 1);
  close(pty.master);
}

// Waits until the drained count has stood still for 20 ms.
unsigned long long Settled() {
  unsigned long long last = pty.drained.load();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    unsigned long long now = pty.drained.load();
    if (now == last) return now;
    last = now;
  }
}

void Reading(int row, double volts) {
  HideTextCursor();
  MoveTo(2, row);
  Print(kReadingFormat, volts);
  MoveTo(57, 4);
  Print("on ");
}

void Panel(double maximum, double minimum) {
  MoveTo(40, 14);
  Print("Maximum     %8.4lf v       ", maximum);
  MoveTo(40, 15);
  Print("Minimum     %8.4lf v       ", minimum);
  MoveTo(40, 16);
  Print("Delta       %8.4lf v       ", maximum - minimum);
  PrintBlockStats(blockStats);
}

void ReportBytes(benchmark::State& state, unsigned long long before) {
  unsigned long long bytes = Settled() - before;
  state.counters["bytes_per_reading"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

// One reading as polled mode draws it, then the keyboard test; with the
// argument 1, the panel after every tenth reading too, as in polled mode.
void BM_ReadingOutput(benchmark::State& state) {
  bool withPanel = state.range(0) != 0;
  unsigned long long before = Settled();
  int row = 13;
  double volts = -1.2345;
  bool key = false;
  for (auto _ : state) {
    Reading(row, volts);
    if (withPanel && row == 22) Panel(volts, -volts);
    key |= KeyPressed();
    row = row == 22 ? 13 : row + 1;
    volts += 0.0001;
  }
  benchmark::DoNotOptimize(key);
  ReportBytes(state, before);
}
BENCHMARK(BM_ReadingOutput)->ArgName("panel")->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!OpenConsolePty()) {
    std::perror("openpty");
    return 1;
  }
  FdBuf out(pty.savedOut);
  std::ostream report(&out);
  benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
  reporter.SetOutputStream(&report);
  reporter.SetErrorStream(&report);
  MaximizeConsole();
  benchmark::RunSpecifiedBenchmarks(&reporter);
  CloseConsole();
  report.flush();
  CloseConsolePty();
  benchmark::Shutdown();
  return 0;
}
