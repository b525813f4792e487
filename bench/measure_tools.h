// The instruments q47_measure attaches to a running program: the preloaded
// allocation counter's file, perf's count of system calls, strace -c.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/run_count.h"

// The preloaded run_count library's file, mapped while the program runs.
struct RunCounts {
  const volatile uint64_t* words = nullptr;
  unsigned averaging = 1;  // the program's: conversions a reading
  uint64_t Get(RunCounter which) const { return words ? words[which] : 0; }
  // The readings the board has given: its conversions over the averaging.
  uint64_t Readings() const { return Get(kRunConversions) / averaging; }
  uint64_t Allocations() const {
    return Get(kRunMalloc) + Get(kRunCalloc) + Get(kRunRealloc) + Get(kRunAligned);
  }
  // The changes of the digital input's state field recorded so far, oldest
  // first (the newest kRunChangeSlots at most).
  std::vector<RunStateChange> StateChanges() const;
};
// Creates the file, sized, and maps it; false on failure.
bool MapRunCounts(RunCounts& counts, const std::string& path);
void UnmapRunCounts(RunCounts& counts);

// perf stat attached to a process with its counting off until enabled.
struct PerfSession {
  pid_t pid = -1;
  int control = -1;  // commands to perf
  int ack = -1;      // perf's acknowledgements
  std::string output;
};
struct PerfCounts {
  bool ok = false;
  std::string error;
  double total = 0;  // every system call
  std::map<std::string, double> bySyscall;
};
bool StartPerf(PerfSession& s, pid_t target, const std::string& output);
// Sends "enable" or "disable" and waits for perf to acknowledge it.
bool PerfControl(PerfSession& s, const char* command);
PerfCounts StopPerf(PerfSession& s);

// strace -c -f attached to a process; `idle` runs while waiting on it, so
// the traced program's output keeps being drained.
struct StraceSession {
  pid_t pid = -1;
  int messages = -1;  // strace's stderr
  std::string output;
};
struct StraceCounts {
  bool ok = false;
  double total = 0;
  std::map<std::string, double> bySyscall;
};
bool StartStrace(StraceSession& s, pid_t target, const std::string& output,
                 const std::function<void()>& idle);
StraceCounts StopStrace(StraceSession& s, const std::function<void()>& idle);

// "1,16,256" as numbers; `zeroWord`, when given, stands for 0.
std::vector<unsigned> ParseList(const char* text, const char* zeroWord = nullptr);
