// One polled reading's screen output through the terminal console, which
// runs in a child on a pseudo-terminal (testing/pty_child.h) whose master
// this process drains as fast as it comes. The benchmark's own report goes
// to the stdout it was started with.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <new>
#include <ostream>
#include <streambuf>
#include <thread>

#include "console/console.h"
#include "polled/block_stats.h"
#include "polled/panel.h"
#include "posix/write_all.h"
#include "testing/pty_child.h"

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

// The bytes the parent has drained from the pty's master so far, in memory
// the benchmark's process shares with it.
std::atomic<unsigned long long>* drained = nullptr;

bool ShareDrainedCount() {
  void* shared =
      mmap(nullptr, sizeof *drained, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) return false;
  drained = new (shared) std::atomic<unsigned long long>(0);
  return true;
}

// Takes the child's output as fast as it comes until it ends.
void Drain(PtyChild& child) {
  char buffer[65536];
  while (!child.outputEnded) *drained += ReadPty(child, buffer, sizeof buffer, 20);
}

// Waits until the drained count has stood still for 20 ms.
unsigned long long Settled() {
  unsigned long long last = drained->load();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    unsigned long long now = drained->load();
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

// The benchmarks, in the child whose terminal is the pty, the report on
// `reportFd`; the exit status.
int RunBenchmarks(int reportFd) {
  FdBuf out(reportFd);
  std::ostream report(&out);
  benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
  reporter.SetOutputStream(&report);
  reporter.SetErrorStream(&report);
  MaximizeConsole();
  benchmark::RunSpecifiedBenchmarks(&reporter);
  CloseConsole();
  report.flush();
  return 0;
}

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  int reportFd = dup(1);
  PtyChild child;
  if (reportFd < 0 || !ShareDrainedCount() ||
      !StartPtyCall(
          child, [reportFd] { _exit(RunBenchmarks(reportFd)); }, 24, 80)) {
    std::perror("console bench: pty");
    return 1;
  }
  Drain(child);
  while (!ReapPtyChild(child)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  StopPtyChild(child);
  benchmark::Shutdown();
  return PtyExitStatus(child);
}
