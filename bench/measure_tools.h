// The instruments q47_measure attaches to a running program: the preloaded
// allocation counter's file, perf's count of system calls, strace -c.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

// The counters that malloc_count.cpp keeps in its file.
struct AllocCounts {
  long long malloc = 0, calloc = 0, realloc = 0, aligned = 0, free = 0;
  bool ok = false;
  long long Allocations() const { return malloc + calloc + realloc + aligned; }
};
AllocCounts ReadAllocCounts(const std::string& path);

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

// "1,16,256" as numbers.
std::vector<unsigned> ParseList(const char* text);
