#include "console/terminal_signals.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

namespace {

// The signals this file changes, for saving and putting back.
constexpr int kHandledCount = 12;

struct SignalState {
  termios saved;
  bool hasSaved;
  char restore[128];
  std::size_t restoreLength;
  struct sigaction found[kHandledCount];
  sigset_t foundMask;
  sigset_t waitMask;  // foundMask with resize and resume let through
  volatile sig_atomic_t taken;
  volatile sig_atomic_t resumed;
  volatile sig_atomic_t resized;
};
SignalState state;

// Async-signal-safe: write and tcsetattr only. `when` is TCSANOW in a
// handler, so a stuck output queue cannot hold the handler.
void Restore(int when) {
  std::size_t done = 0;
  while (done < state.restoreLength) {
    ssize_t n = write(STDOUT_FILENO, state.restore + done, state.restoreLength - done);
    if (n > 0) {
      done += n;
    } else if (n < 0 && errno != EINTR) {
      break;
    }
  }
  if (!state.hasSaved) return;
  while (tcsetattr(STDIN_FILENO, when, &state.saved) < 0 && errno == EINTR) {
  }
}

void RestoreIfTaken() {
  if (!state.taken) return;
  state.taken = 0;
  Restore(TCSANOW);
}

void SetHandler(int signal, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // One handler at a time: no restore interrupted by another.
  for (int other : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) sigaddset(&action.sa_mask, other);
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

// Interrupt, termination, hang-up and quit end the program with the terminal
// given back; so do the faults, with their default action (a core dump).
// SIGPIPE is ignored so that a closed output is a plain write error.
const Disposition kDispositions[] = {
    {SIGINT, OnEnd, true},        {SIGTERM, OnEnd, true},      {SIGHUP, OnEnd, true},
    {SIGQUIT, OnEnd, true},       {SIGSEGV, OnEnd, false},     {SIGABRT, OnEnd, false},
    {SIGBUS, OnEnd, false},       {SIGFPE, OnEnd, false},      {SIGTSTP, OnStop, true},
    {SIGCONT, OnContinue, false}, {SIGWINCH, OnResize, false}, {SIGPIPE, SIG_IGN, false},
};
static_assert(std::size(kDispositions) == kHandledCount);

void InstallHandlers() {
  for (int i = 0; i < kHandledCount; ++i) {
    const Disposition& d = kDispositions[i];
    sigaction(d.signal, nullptr, &state.found[i]);
    if (d.keepIgnored && state.found[i].sa_handler == SIG_IGN) continue;
    SetHandler(d.signal, d.handler);
  }
}

}  // namespace

void TakeSignals(const termios* saved, const char* restore, std::size_t length) {
  state.hasSaved = saved != nullptr;
  if (saved) state.saved = *saved;
  if (length > sizeof state.restore) length = sizeof state.restore;
  std::memcpy(state.restore, restore, length);
  state.restoreLength = length;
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
  Restore(TCSADRAIN);
  for (int i = 0; i < kHandledCount; ++i)
    sigaction(kDispositions[i].signal, &state.found[i], nullptr);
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
