#include "console/terminal_signals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

struct SignalState {
  termios saved;
  bool hasSaved;
  char restore[128];
  std::size_t restoreLength;
  int restoreFd;  // the handlers' own way to the output, which never waits
  struct sigaction found[NSIG];
  bool changed[NSIG];  // the signals whose handling found[] holds
  sigset_t handlerMask;
  sigset_t foundMask;
  sigset_t waitMask;  // foundMask with resize and resume let through
  volatile sig_atomic_t taken;
  volatile sig_atomic_t resumed;
  volatile sig_atomic_t resized;
};
SignalState state;

// A descriptor of its own for the output, without O_NONBLOCK set on the
// one the shell shares, so that a handler's write fails (EAGAIN) where it
// would wait: a terminal or pipe opened again through /proc. A write to a
// regular file never waits, so standard output itself serves there, and
// where the output cannot be opened again.
int OpenRestoreOutput() {
  struct stat output;
  if (fstat(STDOUT_FILENO, &output) != 0) return STDOUT_FILENO;
  if (!S_ISCHR(output.st_mode) && !S_ISFIFO(output.st_mode)) return STDOUT_FILENO;
  int fd = open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  return fd >= 0 ? fd : STDOUT_FILENO;
}

// Async-signal-safe: write and tcsetattr only. In a handler (`inHandler`)
// nothing waits: the bytes that the output does not take at once are
// dropped, and the modes are set at once, not after the output drains.
void Restore(bool inHandler) {
  int fd = inHandler ? state.restoreFd : STDOUT_FILENO;
  std::size_t done = 0;
  while (done < state.restoreLength) {
    ssize_t n = write(fd, state.restore + done, state.restoreLength - done);
    if (n > 0) {
      done += n;
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  if (!state.hasSaved) return;
  int when = inHandler ? TCSANOW : TCSADRAIN;
  while (tcsetattr(STDIN_FILENO, when, &state.saved) < 0 && errno == EINTR) {
  }
}

void RestoreIfTaken() {
  if (!state.taken) return;
  state.taken = 0;
  Restore(true);
}

void SetHandler(int signal, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  // One handler at a time: no restore interrupted by another.
  action.sa_mask = state.handlerMask;
  sigaction(signal, &action, nullptr);  // no SA_RESTART: waits see EINTR
}

// Gives the terminal back, then dies of the same signal by its default
// action: at once for a sent signal (it is taken on return), or when the
// faulting instruction runs again.
void OnEnd(int signal) {
  RestoreIfTaken();
  SetHandler(signal, SIG_DFL);
  raise(signal);
}

// Ctrl-Z: gives the terminal back and stops by the default action; the
// program takes the terminal again in its next console call.
void OnStop(int) {
  int savedErrno = errno;
  RestoreIfTaken();
  SetHandler(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // stopped here until SIGCONT
  SetHandler(SIGTSTP, OnStop);
  state.resumed = 1;
  errno = savedErrno;
}

void OnContinue(int) {
  state.resumed = 1;
}
void OnResize(int) {
  state.resized = 1;
}

struct Disposition {
  int signal;
  void (*handler)(int);
  bool keepIgnored;  // left ignored when ignored at start (nohup, a background job)
};

// Every signal whose default action ends the process ends the program with
// the terminal given back, dying of it by that action (a core dump for the
// faults); the real-time ones too (installed apart: their numbers are known
// only at run time). SIGPIPE is ignored so that a closed output is a plain
// write error.
const Disposition kDispositions[] = {
    {SIGINT, OnEnd, true},     {SIGTERM, OnEnd, true},       {SIGHUP, OnEnd, true},
    {SIGQUIT, OnEnd, true},    {SIGUSR1, OnEnd, true},       {SIGUSR2, OnEnd, true},
    {SIGALRM, OnEnd, true},    {SIGVTALRM, OnEnd, true},     {SIGPROF, OnEnd, true},
    {SIGIO, OnEnd, true},      {SIGPWR, OnEnd, true},        {SIGSTKFLT, OnEnd, true},
    {SIGXCPU, OnEnd, true},    {SIGXFSZ, OnEnd, true},       {SIGSEGV, OnEnd, false},
    {SIGABRT, OnEnd, false},   {SIGBUS, OnEnd, false},       {SIGFPE, OnEnd, false},
    {SIGILL, OnEnd, false},    {SIGTRAP, OnEnd, false},      {SIGSYS, OnEnd, false},
    {SIGTSTP, OnStop, true},   {SIGCONT, OnContinue, false}, {SIGWINCH, OnResize, false},
    {SIGPIPE, SIG_IGN, false},
};

// The handlers block every signal that ends or stops the program.
void SetHandlerMask() {
  sigemptyset(&state.handlerMask);
  for (const Disposition& d : kDispositions) {
    if (d.handler == OnEnd || d.handler == OnStop) sigaddset(&state.handlerMask, d.signal);
  }
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&state.handlerMask, signal);
}

void Install(int signal, void (*handler)(int), bool keepIgnored) {
  sigaction(signal, nullptr, &state.found[signal]);
  state.changed[signal] = true;
  if (keepIgnored && state.found[signal].sa_handler == SIG_IGN) return;
  SetHandler(signal, handler);
}

void InstallHandlers() {
  SetHandlerMask();
  for (const Disposition& d : kDispositions) Install(d.signal, d.handler, d.keepIgnored);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) Install(signal, OnEnd, true);
}

}  // namespace

void TakeSignals(const termios* saved, const char* restore, std::size_t length) {
  state.hasSaved = saved != nullptr;
  if (saved) state.saved = *saved;
  if (length > sizeof state.restore) length = sizeof state.restore;
  std::memcpy(state.restore, restore, length);
  state.restoreLength = length;
  state.restoreFd = OpenRestoreOutput();
  state.taken = 0;
  state.resumed = 0;
  state.resized = 0;
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGCONT);
  sigaddset(&held, SIGWINCH);
  sigprocmask(SIG_BLOCK, &held, &state.foundMask);
  state.waitMask = state.foundMask;
  sigdelset(&state.waitMask, SIGCONT);
  sigdelset(&state.waitMask, SIGWINCH);
  InstallHandlers();
}

void SetTerminalTaken(bool taken) {
  state.taken = taken;
}

void GiveBackTerminal() {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, nullptr);
  state.taken = 0;
  Restore(false);
  if (state.restoreFd != STDOUT_FILENO) close(state.restoreFd);
  state.restoreFd = STDOUT_FILENO;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (state.changed[signal]) sigaction(signal, &state.found[signal], nullptr);
    state.changed[signal] = false;
  }
  sigprocmask(SIG_SETMASK, &state.foundMask, nullptr);
}

bool TakeResumed() {
  if (!state.resumed) return false;
  state.resumed = 0;
  return true;
}

bool ResumePending() {
  return state.resumed != 0;
}

bool TakeResized() {
  if (!state.resized) return false;
  state.resized = 0;
  return true;
}

int WaitInput(pollfd& descriptor, const timespec* timeout) {
  int ready = ppoll(&descriptor, 1, timeout, &state.waitMask);
  return ready < 0 ? 0 : ready;
}
