/*
 * Runs one program on a pseudo-terminal and keeps its output flowing while the caller waits for
 * something. StartChild fills in the PtyChild that the other calls share, and StopChild ends its
 * use by reaping the process and closing the master. Output is read in PumpChild alone, which
 * answers status requests, passes the bytes to the scanner and notes the end of the stream; the
 * waiting functions are loops around it.
 */
#include "bench/pty_run.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

namespace {

// Inherited terminal settings and LD_PRELOAD are left out, so the child preloads only what `extra`
// names and takes its size from the pty.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (strncmp(*e, "TERM=", 5) == 0 || strncmp(*e, "COLUMNS=", 8) == 0 ||
        strncmp(*e, "LINES=", 6) == 0 || strncmp(*e, "LD_PRELOAD=", 11) == 0)
      continue;
    env.emplace_back(*e);
  }
  env.emplace_back("TERM=xterm-256color");
  for (const std::string& e : extra) env.push_back(e);
  return env;
}

// The pointers lead into the strings themselves, so the vector must outlive them and stay
// unchanged until exec.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

int MillisSince(MeasureClock::time_point start) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(MeasureClock::now() - start).count());
}

}  // namespace

bool StartChild(PtyChild& c, const std::string& program, const std::string& dir,
                const std::vector<std::string>& extraEnv) {
  // The environment and arguments are built before the fork, which leaves the child only chdir and
  // exec to do.
  std::vector<std::string> env = ChildEnvironment(extraEnv);
  std::vector<char*> envp = Pointers(env);
  std::vector<std::string> args = {program};
  std::vector<char*> argv = Pointers(args);
  winsize size = {24, 80, 0, 0};
  c.pid = forkpty(&c.master, nullptr, nullptr, &size);
  if (c.pid < 0) {
    std::perror("forkpty");
    return false;
  }
  if (c.pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // PumpChild reads until nothing is left; without O_NONBLOCK its last read would block. A failed
  // chdir or exec still returns true here and shows later as the child's end.
  fcntl(c.master, F_SETFL, fcntl(c.master, F_GETFL) | O_NONBLOCK);
  return true;
}

// The master does not block, so a write may take only part of the keys; the loop goes on from the
// first byte not taken.
bool SendKeys(PtyChild& c, std::string_view keys) {
  size_t done = 0;
  while (done < keys.size()) {
    ssize_t n = write(c.master, keys.data() + done, keys.size() - done);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A terminal answers the console's device status requests (ESC [ 5 n) with
// ESC [ 0 n; the console sends its next frame only then.
void AnswerStatusRequests(PtyChild& c, std::string_view bytes) {
  for (size_t at = bytes.find("\x1b[5n"); at != std::string_view::npos;
       at = bytes.find("\x1b[5n", at + 1))
    SendKeys(c, "\x1b[0n");
}

size_t PumpChild(PtyChild& c, int waitMs) {
  if (c.ended) return 0;
  pollfd p = {c.master, POLLIN, 0};
  if (poll(&p, 1, waitMs) <= 0) return 0;
  // One static buffer serves all children, so PumpChild must not run in two threads at once.
  static char buffer[1 << 16];
  size_t total = 0;
  for (;;) {
    ssize_t n = read(c.master, buffer, sizeof buffer);
    if (n > 0) {
      AnswerStatusRequests(c, std::string_view(buffer, static_cast<size_t>(n)));
      ScanBytes(c.scan, buffer, static_cast<size_t>(n));
      total += static_cast<size_t>(n);
      continue;
    }
    // On Linux the master gives EIO once the program's side is closed. EAGAIN means drained and
    // EINTR interrupted; both leave `ended` unset, so a later call reads on.
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) c.ended = true;
    return total;
  }
}

bool PumpUntil(PtyChild& c, const std::function<bool(const StreamScan&)>& done, int deadlineMs) {
  MeasureClock::time_point start = MeasureClock::now();
  while (!done(c.scan)) {
    int left = deadlineMs - MillisSince(start);
    if (left <= 0 || c.ended) return done(c.scan);
    // Waits are cut to the time left: with 20 ms to go it waits 20, not 50.
    PumpChild(c, left < 50 ? left : 50);
  }
  return true;
}

// Each arrival restarts the quiet period: with `quietMs` 100 and the last bytes at 40 ms, it
// returns at about 140 ms. The deadline ends it even if output never pauses.
void PumpQuiet(PtyChild& c, int quietMs, int deadlineMs) {
  MeasureClock::time_point start = MeasureClock::now();
  MeasureClock::time_point last = start;
  while (MillisSince(last) < quietMs && MillisSince(start) < deadlineMs && !c.ended)
    if (PumpChild(c, 5) > 0) last = MeasureClock::now();
}

bool StopChild(PtyChild& c, int deadlineMs) {
  bool byItself = false;
  MeasureClock::time_point start = MeasureClock::now();
  int status = 0;
  while (MillisSince(start) < deadlineMs) {
    // Reading goes on during the wait, since a program blocked on a full pty could not exit. A
    // deadline of 0 skips the loop and kills at once.
    PumpChild(c, 10);
    if (waitpid(c.pid, &status, WNOHANG) == c.pid) {
      byItself = true;
      break;
    }
  }
  if (!byItself) {
    kill(c.pid, SIGKILL);
    waitpid(c.pid, &status, 0);
  }
  close(c.master);
  c.master = -1;
  return byItself;
}

// Call it before the child is reaped, because the /proc entry goes away then. Lines with other
// names are read and skipped, and a field not found stays -1.
ProcIo ReadProcIo(pid_t pid) {
  ProcIo io;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/io", static_cast<int>(pid));
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return io;
  char name[32];
  long long value = 0;
  while (std::fscanf(f, "%31s %lld", name, &value) == 2) {
    if (strcmp(name, "syscr:") == 0) io.syscr = value;
    if (strcmp(name, "syscw:") == 0) io.syscw = value;
    if (strcmp(name, "wchar:") == 0) io.wchar = value;
  }
  std::fclose(f);
  return io;
}
