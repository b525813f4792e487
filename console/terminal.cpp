// The console's back end on a POSIX terminal: standard input for keys,
// standard output for the screen.
//
// Escape sequences written: those of TERM in the terminfo database
// (terminfo.h), or, where TERM is not there, the VT100/xterm ones:
//   ESC [ row ; column H   cursor position (cup)
//   ESC [ H ESC [ 2 J      cursor home, erase the whole window (clear)
//   ESC [ ? 25 l / h       hide / show the cursor (civis / cnorm)
//   ESC [ ? 1049 h / l     alternate screen on / off, the cursor saved (smcup / rmcup)
//   ESC [ 0 m              attributes and colours reset (sgr0)
// and with every terminal:
//   ESC [ 0 SP q           cursor shape back to the terminal's default (DECSCUSR)
//   ESC [ 5 n              device status request, answered by ESC [ 0 n (DSR)
//
// Frames. Output goes into the screen model at once (console_core.cpp); the
// terminal gets frames: the difference between the model and what the
// terminal shows (frame.h), in one write. While readings run (KeyPressed) a frame goes
// at most every 20 ms; before a wait for a key or a line, at once, so the
// window then shows the model exactly. Output never blocks the program:
// standard output's terminal is opened a second time with O_NONBLOCK (a file
// of its own, so the shell's stays blocking); bytes the terminal has not
// taken wait, and no frame is made until they are gone, so the next one
// carries the newest state and the states in between are skipped. Standard
// input's terminal is opened again the same way, so a read never waits
// either (after a stop and resume between a poll and its read the terminal
// is in line mode until the console takes it again).
//
// Endings never wait on the output: at the close, or when a signal ends or
// stops the program, what the terminal has not taken of the screen is
// dropped (the kernel's queue too) and only the restore bytes go (a
// stopped terminal gets them when it takes output again). The answers still
// due are read first, so none reaches the shell: each is waited for as long
// as the terminal's round trip says it can take (three times the slowest
// answer seen, at least 500 ms, at most 3 s), and after a resume none is
// expected. Where standard output cannot be written, the program ends with
// status 1, saying so on standard error.
//
// KeyPressed asks the terminal (one ppoll, and a read when bytes came) at
// most every 4 ms, and between times answers from what was read, timed by
// the monotonic clock, which on x86-64 Linux is served by the vDSO with no
// system call: a polled reading makes no system call of its own, and a key
// is seen within about 4 ms (a frame goes every 20 ms: as immediate to a
// person). A loop that tests for a key and draws the same again between
// tests (a prompt) sleeps in that ppoll instead, up to 4 ms a test.
//
// End of input: on a terminal (read gives 0 or fails, poll reports a
// hang-up) the program ends at once, as after 'N' in the exit dialog; so it
// does when a write fails. From a pipe or file, ReadLine first reports end
// of input with nothing read (false); a key wait or test then ends the
// program. The calls below only record such an ending; the console's entry
// points at the bottom of this file end the program.
//
// The state is one record (terminal_console.h), handed down explicitly from
// the entry points; the jobs are done by the parts it names.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "console/console_core.h"
#include "console/frame_window.h"
#include "console/terminal_console.h"
#include "console/terminal_signals.h"
#include "console/terminal_window.h"
#include "posix/clock.h"

namespace {

constexpr long long kCloseLimit = 1000 * kMillisecond;

Console console;  // only the entry points at the bottom name it

// The terminal is gone: a write failed, or its input ended.
bool Lost(const Console& c) {
  return c.out.dead || (c.in.ended && c.term.isTerminal);
}

// The work the signal handlers left: after a resume the terminal is taken
// again, and after a resume or resize the window is painted again.
void ApplySignalFlags(Console& c) {
  bool resumed = TestAndClearResumed();
  bool resized = TestAndClearResized();
  if (resumed) {
    // From before the stop: it would land on the screen given back.
    c.out.pending.length = c.out.sent = 0;
    GiveUpRequests(c.frames.window, MonotonicNanoseconds());  // taken by the handler or given up
    EnterRawModeAndScreen(c.term, c.out.pending);
  }
  if (resumed || resized) c.paintDue = true;  // with the next frame, when the output takes it
}

// False, with the line saying why in `problem`, for a terminal that cannot
// move its cursor.
bool OpenTerminal(Console& c, char* problem, std::size_t size) {
  if (!LoadCapabilities(c.term.caps, problem, size)) return false;
  c.term.open = true;
  c.term.isTerminal = tcgetattr(STDIN_FILENO, &c.term.found) == 0;
  c.term.raw = RawModes(c.term.found);
  c.out.fd = OpenNonBlocking(STDOUT_FILENO, O_WRONLY, c.out.reopened);
  c.out.toTerminal = isatty(STDOUT_FILENO);
  c.in.fd = OpenNonBlocking(STDIN_FILENO, O_RDONLY, c.in.reopened);
  c.term.asks = c.term.isTerminal && isatty(STDOUT_FILENO);
  c.term.nsPerByte = DeclaredNsPerByte(STDOUT_FILENO);
  c.term.sync = SyncedOutput::kNotKnown;
  c.frames = Frames{};
  c.frames.window = NewFrameWindow();
  c.in.length = 0;
  c.in.ended = c.in.waiting = false;
  c.paintDue = false;
  c.shown.screen.cursorVisible = true;
  c.shown.column = 0;
  PrepareRestore(c.term, c.out.toTerminal, &c.frames.window);
  EnterRawModeAndScreen(c.term, c.out.pending);
  PaintWindow(c);
  return true;
}

// How long a key wait may sleep: until the Escape wait ends, a late answer
// is given up, or bytes not taken may be tried again.
long long WaitLimit(const Console& c, const Screen& model, long long now) {
  long long limit = -1;
  auto atMost = [&](long long span) {
    if (limit < 0 || span < limit) limit = span < 0 ? 0 : span;
  };
  int due = c.frames.window.count;
  if (c.in.waiting) atMost(c.in.deadline - now);
  if (Sending(c.out)) atMost(kRetryWrite);
  bool queuePaced = c.frames.silent || (!c.frames.hasAnswered && due > 0);
  if (queuePaced && !c.notice && !WindowShown(c, model)) atMost(kRetryWrite);
  if (due > 0 && !c.frames.silent && !WindowShown(c, model))
    atMost(AnswerGivenUpAt(c.frames) + 1 - now);
  return limit;
}

// Frames out and answers in until the window shows the model and nothing is
// due, or the limit.
void SendUntilShown(Console& c, const Screen& model, long long limit) {
  for (;;) {
    long long now = MonotonicNanoseconds();
    SendFrameIfDue(c, model, now, true);
    if (!Sending(c.out)) Send(c.out);
    bool shown = c.notice || WindowShown(c, model);
    bool done = !Sending(c.out) && shown && c.frames.window.count == 0;
    if (done || c.out.dead || c.in.ended || now >= limit) return;
    Poll(c, kRetryWrite);
  }
}

// On a terminal, what it has not taken of the screen is dropped (the
// restore clears the window or leaves the alternate screen), so the close
// never waits on its output; the answers still due are read as the terminal
// is given back. A pipe or file gets the last screen, within a limit.
void Close(Console& c, const Screen& model) {
  if (!c.term.open || c.out.closing) return;
  c.out.closing = true;
  if (c.out.toTerminal) {
    c.out.pending.length = c.out.sent = 0;
  } else if (!c.out.dead) {
    long long limit = MonotonicNanoseconds() + kCloseLimit;
    SendUntilShown(c, model, limit);
    SendAll(c.out, limit);
  }
  GiveBackTerminal();
  if (c.out.reopened) close(c.out.fd);
  if (c.in.reopened) close(c.in.fd);
  c.term.open = false;
  c.out.closing = false;
}

// The one way out for a terminal that is gone or input that ended.
[[noreturn]] void EndProgram() {
  CloseConsole();
  std::exit(0);
}

}  // namespace
bool BackEndKeyReady() {
  Console& c = console;
  ApplySignalFlags(c);
  long long now = MonotonicNanoseconds();
  bool idle = !c.painter && OnlyWaitingForAKey(c.tests, consoleScreen, now);
  bool longSince = now - c.tests.last > kEscapeWait;
  if (idle) SendFrameIfDue(c, consoleScreen, now, true);  // the window shows it before the sleep
  if (now >= c.frames.nextAsk || idle) {
    c.frames.nextAsk = now + kAskInterval;
    if (!c.in.ended) Poll(c, idle ? kAskInterval : 0);
    if (Sending(c.out)) Send(c.out);
    if (idle) now = MonotonicNanoseconds();
  }
  if (longSince) now = WaitForRestOfSequence(c, now);
  c.tests.last = now;
  SendFrameIfDue(c, consoleScreen, now, false);
  if (!Lost(c) && KeyReady(c, now)) return true;
  if (Lost(c) || c.in.ended) EndProgram();
  return false;
}

bool BackEndTakeKey(ConsoleKey& key) {
  Console& c = console;
  for (;;) {
    ApplySignalFlags(c);
    if (Lost(c)) EndProgram();
    long long now = MonotonicNanoseconds();
    if (KeyReady(c, now)) {
      TakeKey(c.in, now, key);
      return true;
    }
    if (c.in.ended) return false;
    if (Sending(c.out)) Send(c.out);
    SendFrameIfDue(c, consoleScreen, now, true);
    if (Lost(c)) EndProgram();  // before a wait that no key may ever end
    Poll(c, WaitLimit(c, consoleScreen, now));
  }
}

void UseWindowPainter(const WindowPainter* painter) {
  Console& c = console;
  c.painter = painter;
  c.painterWhole = true;
  if (!painter && c.term.open) Repaint(c);
}

void WindowSize(int& columns, int& rows) {
  columns = console.term.columns;
  rows = console.term.rows;
}

const Capabilities& TerminalCapabilities() {
  return console.term.caps;
}

void BackEndInputEnded() {
  EndProgram();
}

void ClearScreen() {
  ScreenClear(consoleScreen);
}

void HideTextCursor() {
  consoleScreen.cursorVisible = false;
}

void ShowTextCursor() {
  consoleScreen.cursorVisible = true;
}

void MaximizeConsole() {
  Console& c = console;
  if (!c.term.open) {
    char problem[256];
    if (!OpenTerminal(c, problem, sizeof problem)) {
      std::fprintf(stderr, "%s\n", problem);
      std::exit(1);
    }
    consoleScreen.cursorVisible = true;
  }
  ScreenClear(consoleScreen);
  SendFrameIfDue(c, consoleScreen, MonotonicNanoseconds(), true);
  if (Lost(c)) EndProgram();
}

void CloseConsole() {
  Close(console, consoleScreen);
  if (!console.out.dead) return;
  std::fprintf(stderr, "%s: cannot write to standard output\n", program_invocation_short_name);
  std::exit(1);
}
