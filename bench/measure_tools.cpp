/*
 * Runs perf stat and strace against a program that is already running, and turns their output
 * files into counts per system call. Each tool has a start function that spawns it and a stop
 * function that interrupts it, waits for it to end and only then parses what it wrote. For perf,
 * PerfControl comes between the two, since counting starts switched off. The run counters are
 * separate: a file mapped read-only here, whose words and ring of state changes are read while the
 * program runs.
 */
#include "bench/measure_tools.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// The system calls a polled reading may make, counted one by one.
const char* const kPerfSyscalls[] = {"write",  "writev",   "read",  "poll",      "ppoll",
                                     "select", "pselect6", "ioctl", "nanosleep", "clock_nanosleep"};

std::string PerfEvents() {
  std::string events = "raw_syscalls:sys_enter";
  for (const char* name : kPerfSyscalls) events += std::string(",syscalls:sys_enter_") + name;
  return events;
}

// Runs argv with stdin on /dev/null and stdout, and stderr unless `err` is
// given, on /dev/null too; the descriptors in `keep` stay open across exec.
pid_t Spawn(const std::vector<std::string>& args, int err, const std::vector<int>& keep) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  int null = open("/dev/null", O_RDWR);
  dup2(null, 0);
  dup2(null, 1);
  dup2(err >= 0 ? err : null, 2);
  // The caller's pipes are close-on-exec; clearing the flag here, after the fork, leaves it set on
  // the parent's own descriptors. The dup2 copies above need no such step, as dup2 clears it.
  for (int fd : keep) fcntl(fd, F_SETFD, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  // Reached only if exec failed; _exit keeps the child from flushing stdio buffers copied from the
  // parent.
  _exit(127);
}

// Polls in 1 ms slices, running `idle` whenever nothing is there. False on timeout, end of file or
// error, when `line` may hold a partial line.
bool ReadLineWithin(int fd, std::string& line, int ms, const std::function<void()>& idle) {
  auto start = std::chrono::steady_clock::now();
  line.clear();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(ms)) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 1) <= 0) {
      if (idle) idle();
      continue;
    }
    char c;
    // One byte at a time, so that what follows the newline stays in the pipe for the next call.
    if (read(fd, &c, 1) != 1) return false;
    if (c == '\n') return true;
    line += c;
  }
  return false;
}

// Reaps the child, giving it 5000 tries about 1 ms apart (longer if `idle` takes time) before
// killing it.
void WaitFor(pid_t pid, const std::function<void()>& idle) {
  int status = 0;
  for (int i = 0; i < 5000; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return;
    if (idle) idle();
    usleep(1000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

}  // namespace

bool MapRunCounts(RunCounts& counts, const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t size = kRunFileBytes;
  bool sized = ftruncate(fd, static_cast<off_t>(size)) == 0;
  void* map = sized ? mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
  close(fd);
  if (map == MAP_FAILED) return false;
  counts.words = static_cast<const volatile uint64_t*>(map);
  return true;
}

std::vector<RunStateChange> RunCounts::StateChanges() const {
  std::vector<RunStateChange> out;
  if (words == nullptr) return out;
  uint64_t n =
      __atomic_load_n(const_cast<const uint64_t*>(&words[kRunStateChanges]), __ATOMIC_ACQUIRE);
  const volatile RunStateChange* slots =
      reinterpret_cast<const volatile RunStateChange*>(words + kRunCounters);
  // The slots are a ring: once n exceeds kRunChangeSlots only the latest that many remain. With
  // three more than fit, first is 3, and the walk goes from slot 3 round to slot 2, oldest first.
  uint64_t first = n > kRunChangeSlots ? n - kRunChangeSlots : 0;
  for (uint64_t i = first; i < n; ++i) {
    const volatile RunStateChange& c = slots[i % kRunChangeSlots];
    out.push_back({c.ns, c.formats, c.on});
  }
  return out;
}

void UnmapRunCounts(RunCounts& counts) {
  if (counts.words != nullptr) munmap(const_cast<uint64_t*>(counts.words), kRunFileBytes);
  counts.words = nullptr;
}

bool StartPerf(PerfSession& s, pid_t target, const std::string& output) {
  int control[2], ack[2];
  if (pipe2(control, O_CLOEXEC) != 0 || pipe2(ack, O_CLOEXEC) != 0) return false;
  s.output = output;
  std::string fds = "fd:" + std::to_string(control[0]) + "," + std::to_string(ack[1]);
  // "-D -1" starts perf with its events disabled, until "enable" arrives on the control pipe.
  s.pid = Spawn({"perf", "stat", "-x", ",", "-o", output, "-D", "-1", "--control", fds, "-e",
                 PerfEvents(), "-p", std::to_string(target)},
                -1, {control[0], ack[1]});
  close(control[0]);
  // With perf holding the only write end, its exit shows as end of file on `ack` instead of a full
  // timeout.
  close(ack[1]);
  s.control = control[1];
  s.ack = ack[0];
  return s.pid > 0;
}

bool PerfControl(PerfSession& s, const char* command) {
  std::string text = std::string(command) + "\n";
  if (write(s.control, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
  std::string line;
  // Waiting for the reply means the switch has taken effect before the caller goes on to its
  // window.
  return ReadLineWithin(s.ack, line, 5000, nullptr) && line == "ack";
}

PerfCounts StopPerf(PerfSession& s) {
  PerfCounts counts;
  kill(s.pid, SIGINT);
  WaitFor(s.pid, nullptr);
  close(s.control);
  close(s.ack);
  std::ifstream in(s.output);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream fs(line);
    std::string field;
    while (std::getline(fs, field, ',')) fields.push_back(field);
    if (fields.size() < 3) continue;
    char* end = nullptr;
    double value = std::strtod(fields[0].c_str(), &end);
    // A count perf could not take is text such as "<not counted>", from which strtod consumes
    // nothing; the line is kept as the error.
    if (end == fields[0].c_str()) {
      counts.error = line;
      continue;
    }
    const std::string& event = fields[2];
    if (event == "raw_syscalls:sys_enter") {
      counts.total = value;
      counts.ok = true;
    } else if (event.rfind("syscalls:sys_enter_", 0) == 0) {
      // 19 is the length of "syscalls:sys_enter_", so "syscalls:sys_enter_write" is stored as
      // "write".
      counts.bySyscall[event.substr(19)] = value;
    }
  }
  if (!counts.ok && counts.error.empty()) counts.error = "no counts from perf stat";
  return counts;
}

bool StartStrace(StraceSession& s, pid_t target, const std::string& output,
                 const std::function<void()>& idle) {
  int messages[2];
  if (pipe2(messages, O_CLOEXEC) != 0) return false;
  s.output = output;
  s.pid =
      Spawn({"strace", "-c", "-f", "-o", output, "-p", std::to_string(target)}, messages[1], {});
  close(messages[1]);
  s.messages = messages[0];
  std::string line;
  // The 5 s limit applies to each line, not to the whole wait. On failure s.pid stays set, so the
  // caller still has to call StopStrace.
  while (ReadLineWithin(s.messages, line, 5000, idle))
    if (line.find("attached") != std::string::npos) return true;
  return false;
}

StraceCounts StopStrace(StraceSession& s, const std::function<void()>& idle) {
  StraceCounts counts;
  kill(s.pid, SIGINT);
  WaitFor(s.pid, idle);
  close(s.messages);
  std::ifstream in(s.output);
  std::string line;
  // Lines of "% time  seconds  usecs/call  calls  [errors]  syscall"; the
  // total is taken as the sum of the lines.
  while (std::getline(in, line)) {
    std::vector<std::string> w = Words(line);
    // The dot test drops the heading and the dashes. The errors column may be blank, giving five
    // words or six, but calls is w[3] in both: "40.00 0.000120 6 20 write" gives 20.
    if (w.size() < 5 || w[0].find('.') == std::string::npos || w.back() == "total") continue;
    double calls = std::atof(w[3].c_str());
    counts.bySyscall[w.back()] = calls;
    counts.total += calls;
    counts.ok = true;
  }
  return counts;
}

// Items that are not positive numbers are dropped, so zero can come only from `zeroWord`: with
// "fast" as that word, "fast,0,960" gives 0 and 960.
std::vector<unsigned> ParseList(const char* text, const char* zeroWord) {
  std::vector<unsigned> values;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ','))
    if (zeroWord != nullptr && item == zeroWord)
      values.push_back(0);
    else if (std::atoi(item.c_str()) > 0)
      values.push_back(static_cast<unsigned>(std::atoi(item.c_str())));
  return values;
}
