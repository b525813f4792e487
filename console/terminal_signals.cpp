#include "console/terminal_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "console/keys.h"
#include "posix/clock.h"
#include "posix/write_all.h"

namespace {

struct SignalState {
  termios saved;
  bool hasSaved;
  // The console's restore, and after it the end of a synchronised update
  // once one may be open; a handler writes the first restoreLength bytes.
  char restore[kRestoreRoom + kCapabilityLength];
  std::atomic<std::size_t> restoreLength;
  bool endsUpdate;  // restore holds the end of an update
  int restoreFd;    // the handlers' own way to the output, which never waits
  int answerFd;     // and to the input, which never waits either; -1: none
  struct sigaction found[NSIG];
  bool changed[NSIG];  // the signals whose handling found[] holds
  sigset_t handlerMask;
  sigset_t foundMask;
  sigset_t waitMask;  // foundMask with resize and resume let through
  volatile sig_atomic_t taken;
  volatile sig_atomic_t resumed;
  volatile sig_atomic_t resized;
  volatile sig_atomic_t continued;  // a SIGCONT came while a stop waited for answers
  const FrameWindow* requests;      // the console's, in flight; null: none
  // Lock-free, so that a handler may read them.
  std::atomic<long long> written;       // bytes the console's writes took, ever
  std::atomic<long long> requestEnd;    // where the last request ends among them
  std::atomic<long long> answerBefore;  // when its answer is given up, monotonic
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
  int fd = OpenAgainNonBlocking(STDOUT_FILENO, O_WRONLY);
  return fd >= 0 ? fd : STDOUT_FILENO;
}

// The input opened again non-blocking, for the handlers to read the answers
// still due; -1 when it is no terminal.
int OpenAnswerInput() {
  if (!state.hasSaved) return -1;
  return OpenAgainNonBlocking(STDIN_FILENO, O_RDONLY);
}

constexpr long long kAnswerWaitLimit = 3'000'000'000;  // in nanoseconds, from now

// The answers still due that can come: the last request does not count when
// it has not left yet (in the console's buffer, or among the `queued` bytes
// of the kernel's output queue, which is dropped next).
int AnswersThatCanCome(int queued) {
  if (!state.requests) return 0;
  // The handler runs on the console's own thread, between its steps: the
  // count is read as memory holds it now, never from a copy kept before.
  int due = *static_cast<const volatile int*>(&state.requests->count);
  if (due > 0 && state.requestEnd > state.written - queued) --due;
  return due;
}

// Async-signal-safe: poll, read and the monotonic clock only, and the key
// decoder, which is plain computation. Reads the `due` answers to the status
// requests from the input, still in raw mode (so that they are neither
// echoed nor held back as an unfinished line), until all have come or their
// time is over (the console's measure of the terminal's round trip, at most
// 3 s from now). Keys typed ahead among them are dropped with them: the
// program is going away, or stopping, and a key typed before the stop is no
// command for the shell either. Nothing is read
// from the background (a read would stop it), nor when no request is due: a
// terminal that never answers delays nothing.
void ReadAnswers(int due) {
  if (due <= 0 || state.answerFd < 0 || tcgetpgrp(state.answerFd) != getpgrp()) return;
  long long now = MonotonicNanoseconds();
  long long end = state.answerBefore;
  if (end > now + kAnswerWaitLimit) end = now + kAnswerWaitLimit;
  unsigned char bytes[256];
  std::size_t length = 0;  // the start of a sequence not yet whole
  for (long long left = end - now; due > 0 && left > 0; left = end - MonotonicNanoseconds()) {
    pollfd input{state.answerFd, POLLIN, 0};
    int ready = poll(&input, 1, static_cast<int>(left / kMillisecond + 1));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (input.revents & POLLIN) == 0) return;
    ssize_t n = read(state.answerFd, bytes + length, sizeof bytes - length);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    length += n;
    std::size_t at = 0;
    while (at < length) {
      DecodedKey key = DecodeKey(bytes + at, length - at, false);
      if (key.consumed == 0) break;
      if (key.answer) --due;
      at += key.consumed;
    }
    std::memmove(bytes, bytes + at, length - at);
    length -= at;
  }
}

// Async-signal-safe: write, fork, waitpid, sigaction and _exit. Writes the
// restore bytes without waiting; a stopped terminal (Ctrl-S) that takes
// none of them now gets the rest from a process of their own, detached,
// that waits for the terminal to take output again and ends then (or when
// the terminal is gone), so the program itself ends at once.
void WriteRestore() {
  std::size_t length = state.restoreLength;
  std::size_t sent = 0;
  while (sent < length) {
    ssize_t n = write(state.restoreFd, state.restore + sent, length - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      break;
    } else if (n == 0 || errno != EINTR) {
      return;
    }
  }
  if (sent == length || state.restoreFd == STDOUT_FILENO) return;
  pid_t helper = fork();
  if (helper != 0) {
    while (helper > 0 && waitpid(helper, nullptr, 0) < 0 && errno == EINTR) {
    }
    return;
  }
  if (fork() != 0) _exit(0);  // the writer is nobody's child to reap
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTTOU, &ignore, nullptr);  // it writes from the background once the shell is back
  _exit(WriteAll(STDOUT_FILENO, state.restore + sent, length - sent) ? 0 : 1);
}

// Async-signal-safe: ioctl, tcflush, write and tcsetattr, and the reads
// above. Nothing waits on the output: what it has not taken is dropped (the
// kernel's queue too, where it holds bytes, so that a stopped or slow line
// holds nothing of the screen; a pseudo-terminal's queue shows empty, and
// what its far side has not read yet is left to it, the status requests
// among it still answered), the restore bytes go through the descriptor that never waits,
// and the modes are set at once; the answers still due are read in between,
// in raw mode.
void Restore() {
  int queued = 0;
  if (ioctl(state.restoreFd, TIOCOUTQ, &queued) != 0) queued = 0;
  int due = AnswersThatCanCome(queued);
  if (queued > 0) tcflush(state.restoreFd, TCOFLUSH);
  WriteRestore();
  ReadAnswers(due);
  if (!state.hasSaved) return;
  while (tcsetattr(STDIN_FILENO, TCSANOW, &state.saved) < 0 && errno == EINTR) {
  }
}

void RestoreIfTaken() {
  if (!state.taken) return;
  state.taken = 0;
  Restore();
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

// Async-signal-safe: sigpending and sigaction. True when a signal that
// ends the program came and waits, held back by the handler's mask, with an
// action that ends it (a hang-up under nohup is ignored).
bool EndingSignalPending() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal == SIGTSTP || !sigismember(&state.handlerMask, signal)) continue;
    if (!sigismember(&pending, signal)) continue;
    struct sigaction action;
    if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) return true;
  }
  return false;
}

// True when a SIGCONT came since the stop began: let in and handled, or
// held back and waiting.
bool ContinuedSinceStop() {
  sigset_t pending;
  return state.continued || (sigpending(&pending) == 0 && sigismember(&pending, SIGCONT));
}

// Async-signal-safe: poll. True when the terminal has hung up: a stopped
// program could never be brought back to it. (A hung-up terminal is no
// longer a terminal to isatty: every ioctl on it fails.)
bool TerminalHungUp() {
  int fd = state.answerFd >= 0 ? state.answerFd : state.restoreFd;
  pollfd terminal{fd, 0, 0};
  return poll(&terminal, 1, 0) > 0 && (terminal.revents & POLLHUP) != 0;
}

// Ctrl-Z: gives the terminal back and stops by the default action; the
// program takes the terminal again in its next console call. Giving it back
// waits for the answers due (up to 3 s), with the ending signals held back:
// one that came meanwhile (a hang-up, say) ends the program as soon as this
// handler returns, as it would have without the stop; a SIGCONT that came
// meanwhile leaves nothing to stop for (a stop would discard it and wait
// for another that may never come), nor does a terminal that hung up
// (under nohup the program goes on, and finds it gone).
void OnStop(int) {
  int savedErrno = errno;
  state.continued = 0;
  RestoreIfTaken();
  if (EndingSignalPending()) {
    errno = savedErrno;
    return;
  }
  if (!ContinuedSinceStop() && !TerminalHungUp()) {
    SetHandler(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);  // stopped here until SIGCONT
    SetHandler(SIGTSTP, OnStop);
  }
  state.resumed = 1;
  errno = savedErrno;
}

void OnContinue(int) {
  state.continued = 1;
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

void InstallSignalHandlers(const termios* saved, const char* restore, std::size_t length,
                           const FrameWindow* requests) {
  state.hasSaved = saved != nullptr;
  if (saved) state.saved = *saved;
  if (length > kRestoreRoom) length = kRestoreRoom;
  std::memcpy(state.restore, restore, length);
  state.restoreLength = length;
  state.endsUpdate = false;
  state.restoreFd = OpenRestoreOutput();
  state.answerFd = OpenAnswerInput();
  state.requests = requests;
  state.written = 0;
  state.requestEnd = 0;
  state.answerBefore = 0;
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

void EndUpdateWithRestore(const char* end) {
  if (state.endsUpdate) return;
  state.endsUpdate = true;
  std::size_t at = state.restoreLength;
  std::size_t length = strnlen(end, kCapabilityLength);
  std::memcpy(state.restore + at, end, length);
  // A handler sees the restore with the end, or without it: never in part.
  state.restoreLength.store(at + length, std::memory_order_release);
}

void SetTerminalTaken(bool taken) {
  state.taken = taken;
}

void GiveBackTerminal() {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, nullptr);
  state.taken = 0;
  Restore();
  if (state.restoreFd != STDOUT_FILENO) close(state.restoreFd);
  state.restoreFd = STDOUT_FILENO;
  if (state.answerFd >= 0) close(state.answerFd);
  state.answerFd = -1;
  state.requests = nullptr;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (state.changed[signal]) sigaction(signal, &state.found[signal], nullptr);
    state.changed[signal] = false;
  }
  sigprocmask(SIG_SETMASK, &state.foundMask, nullptr);
}

void CountWritten(long long count) {
  state.written += count;
}

void SetLastRequest(long long end, long long answerBefore) {
  state.requestEnd = end;
  state.answerBefore = answerBefore;
}

long long WrittenBytes() {
  return state.written;
}

int OpenAgainNonBlocking(int fd, int mode) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return open(path, mode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

bool TestAndClearResumed() {
  if (!state.resumed) return false;
  state.resumed = 0;
  return true;
}

bool ResumePending() {
  return state.resumed != 0;
}

bool TestAndClearResized() {
  if (!state.resized) return false;
  state.resized = 0;
  return true;
}

int WaitInput(pollfd& descriptor, const timespec* timeout) {
  int ready = ppoll(&descriptor, 1, timeout, &state.waitMask);
  return ready < 0 ? 0 : ready;
}
