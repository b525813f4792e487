/*
 * Runs a program or function on the slave side of a new pty while the caller drives it through the
 * non-blocking master side. Both starts go through one fork helper, which records the pid, the
 * master and the first modes in a PtyChild. Reads and writes then act on the master, while reaping
 * fills in the wait status that the two status queries decode, so those tell nothing until
 * ReapPtyChild or StopPtyChild has reaped the child. The /proc readers at the end need only a pid.
 */
#include "testing/pty_child.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <cstdio>
#include <fstream>

extern char** environ;

namespace {

// "NAME=value" names `name` (given with its "=").
bool Names(const std::string& variable, std::string_view name) {
  // The "=" in the name keeps "TERM=" from matching "TERMINFO=...".
  return variable.compare(0, name.size(), name) == 0;
}

std::string NameOf(const std::string& variable) {
  // The entry needs its "=": without one, npos + 1 is 0, and the empty name returned would match
  // every variable.
  return variable.substr(0, variable.find('=') + 1);
}

// The child's environment, prepared before the fork so that the child only
// calls chdir and execve.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
  // COLUMNS and LINES describe this process's terminal and could override the pty's own window
  // size in the child.
  std::vector<std::string> drop = {"TERM=", "COLUMNS=", "LINES="};
  for (const std::string& e : extra) drop.push_back(NameOf(e));
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string variable = *e;
    bool dropped = false;
    for (const std::string& name : drop) dropped = dropped || Names(variable, name);
    if (!dropped) env.push_back(variable);
  }
  bool termGiven = false;
  for (const std::string& e : extra) termGiven = termGiven || Names(e, "TERM=");
  if (!termGiven) env.emplace_back("TERM=xterm-256color");
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// The pointers borrow the strings' storage, so `strings` must outlive them and stay unchanged
// until the exec, which also needs the closing null.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the child: every signal at its default action, none blocked.
void DefaultSignals() {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  // An exec keeps ignored signals ignored and the mask as it was, so both are reset here. The
  // calls for SIGKILL and SIGSTOP fail, which does no harm.
  for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// forkpty with the pty's modes kept (its line speed set to `speed` unless
// 0), the output flushed before the fork and the signals at their defaults
// in the child. Returns fork's value.
pid_t ForkInPty(PtyChild& c, int rows, int columns, speed_t speed) {
  winsize size = {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  int slave = -1;
  if (openpty(&c.master, &slave, nullptr, nullptr, &size) != 0) {
    std::fprintf(stderr, "pty child: openpty: %s\n", strerror(errno));
    c.master = -1;
    return -1;
  }
  // The speed is set before the fork, so the child finds it from its first instruction and
  // startModes below includes it.
  if (speed != 0) {
    termios modes;
    tcgetattr(slave, &modes);
    cfsetispeed(&modes, speed);
    cfsetospeed(&modes, speed);
    tcsetattr(slave, TCSANOW, &modes);
  }
  tcgetattr(slave, &c.startModes);
  std::fflush(nullptr);
  c.pid = fork();
  if (c.pid < 0) {
    std::fprintf(stderr, "pty child: fork: %s\n", strerror(errno));
    close(c.master);
    close(slave);
    c.master = -1;
    return -1;
  }
  if (c.pid == 0) {
    // A copy of the master left in the child would keep the pty open after the parent closes its
    // own, and no hang-up would follow.
    close(c.master);
    DefaultSignals();
    // Makes the slave the controlling terminal of a new session and its standard input, output and
    // error. Status 125 stays apart from the 126 and 127 of a failed chdir or exec.
    if (login_tty(slave) < 0) _exit(125);
    return 0;
  }
  // While the parent held the slave open, the master would never report the end of output.
  close(slave);
  fcntl(c.master, F_SETFL, fcntl(c.master, F_GETFL) | O_NONBLOCK);
  return c.pid;
}

}  // namespace

bool StartPtyChild(PtyChild& c, const std::vector<std::string>& argv, const std::string& dir,
                   int rows, int columns, const std::vector<std::string>& env, speed_t speed) {
  c = PtyChild{};
  if (argv.empty()) return false;
  std::vector<std::string> args = argv;
  std::vector<std::string> environment = ChildEnvironment(env);
  std::vector<char*> argp = Pointers(args);
  std::vector<char*> envp = Pointers(environment);
  pid_t pid = ForkInPty(c, rows, columns, speed);
  if (pid < 0) return false;
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  return true;
}

bool StartPtyCall(PtyChild& c, const std::function<void()>& body, int rows, int columns) {
  c = PtyChild{};
  pid_t pid = ForkInPty(c, rows, columns, 0);
  if (pid < 0) return false;
  if (pid == 0) {
    body();
    // _exit skips the exit handlers and stdio flush that the child inherited from this process.
    _exit(0);
  }
  return true;
}

void StopPtyChild(PtyChild& c) {
  // A reaped pid may already belong to another process, so it is not signalled again.
  if (c.pid > 0 && !c.exited) {
    kill(c.pid, SIGKILL);
    if (waitpid(c.pid, &c.waitStatus, 0) == c.pid) c.exited = true;
  }
  if (c.master >= 0) close(c.master);
  c.master = -1;
}

size_t ReadPty(PtyChild& c, char* buffer, size_t size, int waitMs) {
  if (c.outputEnded || c.master < 0) return 0;
  pollfd p = {c.master, POLLIN, 0};
  // A timeout and an interrupted poll both return 0 with outputEnded unchanged; a caller looks at
  // that flag to tell silence from the end.
  if (poll(&p, 1, waitMs) <= 0) return 0;
  for (;;) {
    ssize_t n = read(c.master, buffer, size);
    if (n > 0) return static_cast<size_t>(n);
    if (n < 0 && errno == EINTR) continue;
    // Linux gives EIO once the last slave descriptor is closed and the buffered output has been
    // read; EAGAIN only means nothing is there yet.
    if (n == 0 || errno != EAGAIN) c.outputEnded = true;
    return 0;
  }
}

bool WritePty(PtyChild& c, std::string_view bytes, const std::function<void()>& whileFull) {
  while (!bytes.empty()) {
    if (c.master < 0) return false;
    ssize_t n = write(c.master, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p = {c.master, POLLOUT, 0};
      // A child blocked on its own output cannot read keys, so after 10 ms without room the caller
      // gets a chance to drain it. The loop then checks the master again, as the callback may have
      // closed it.
      if (poll(&p, 1, 10) == 0 && whileFull) whileFull();
      continue;
    }
    return false;
  }
  return true;
}

bool ReapPtyChild(PtyChild& c) {
  if (c.exited || c.pid <= 0) return c.exited;
  if (waitpid(c.pid, &c.waitStatus, WNOHANG) == c.pid) c.exited = true;
  return c.exited;
}

int PtyExitStatus(const PtyChild& c) {
  if (!c.exited || !WIFEXITED(c.waitStatus)) return -1;
  return WEXITSTATUS(c.waitStatus);
}

int PtyEndingSignal(const PtyChild& c) {
  if (!c.exited || !WIFSIGNALED(c.waitStatus)) return 0;
  return WTERMSIG(c.waitStatus);
}

bool PtyLineModeOn(const PtyChild& c) {
  termios modes;
  // On Linux the master reports the modes of the pty itself, so this works after the child has
  // closed its side.
  if (c.master < 0 || tcgetattr(c.master, &modes) != 0) return false;
  tcflag_t wanted = ICANON | ECHO | ISIG;
  return (modes.c_lflag & wanted) == wanted;
}

bool ResizePty(PtyChild& c, int rows, int columns) {
  winsize size = {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  return c.master >= 0 && ioctl(c.master, TIOCSWINSZ, &size) == 0;
}

void HangUpPty(PtyChild& c) {
  // Only the terminal goes: the child still has to be reaped.
  if (c.master >= 0) close(c.master);
  c.master = -1;
  c.outputEnded = true;
}

bool SignalPtyChild(PtyChild& c, int signal) {
  return c.pid > 0 && !c.exited && kill(c.pid, signal) == 0;
}

ProcIo ReadProcIo(pid_t pid) {
  ProcIo io;
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  long long value = 0;
  while (in >> name >> value) {
    if (name == "syscr:") io.syscr = value;
    if (name == "syscw:") io.syscw = value;
    if (name == "wchar:") io.wchar = value;
  }
  return io;
}

MemoryUse ReadMemoryUse(pid_t pid) {
  MemoryUse use;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // Both labels are six characters long; atol skips the blanks after them and stops before "kB".
    if (line.rfind("VmRSS:", 0) == 0) use.rssKb = std::atol(line.c_str() + 6);
    if (line.rfind("VmHWM:", 0) == 0) use.hwmKb = std::atol(line.c_str() + 6);
  }
  return use;
}

double ReadCpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  // The name in parentheses may hold blanks; the fields after it are plain.
  std::size_t end = line.rfind(')');
  if (end == std::string::npos) return -1;
  unsigned long long user = 0, system = 0;
  // After the name: state, then ten numbers, then utime and stime.
  if (std::sscanf(line.c_str() + end + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu",
                  &user, &system) != 2)
    return -1;
  // The fields count clock ticks: 120 user and 30 system at 100 ticks a second give 1.5 s.
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}
