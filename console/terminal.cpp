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
// Frames in flight: a frame ends with a device status request, whose answer
// comes back among the keys and is taken out of them. More frames may go
// before it while the bytes not answered fit what the link holds on its way
// (frame_window.h), the kernel's output queue has drained and, on a line
// that declares a speed below 38,400 baud, the bytes before have crossed
// at that speed: a long link with bandwidth gets a frame every 20 ms, a
// slow line one at a time, each made once the last is taken, so it shows a
// screen about one frame old. Until its first answer, a terminal gets frames
// without requests as its output takes them: the next frame waits for the
// kernel's output queue to drain (TIOCOUTQ) and, on a line that declares a
// speed below 38,400 baud, for the last frame's bytes to cross at that
// speed (a pseudo-terminal's queue shows empty at once, and its speed is
// the only word of the line it gives). A terminal that has never answered
// within 1 s of a request is taken for one that never does: no more
// requests, frames paced by the 20 ms, the queue's draining and the declared
// speed, so a slow line is never flooded. A lost answer is given up after
// 3 s, and the terminal then gets the same plain pacing, with a request once
// a second, until it answers again.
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
// A window smaller than 80x24 shows a notice instead of the screen; the
// program goes on underneath in the model, and the screen is painted again
// whole once the window is large enough. So is it after a stop and resume or
// any resize (the handlers only leave flags; the work is done in the next
// console call, and resizes while the terminal takes no output come to one
// repaint, made once it has taken what went before).
//
// Keys are decoded from the bytes read by DecodeKey. A lone Escape is Escape
// once 50 ms pass with nothing after it; a sequence begun waits 50 ms for
// each next byte (a slow line brings them apart), at most 1 s in all. After
// a long reading, the rest of a sequence found at the key test is waited for
// there and then, so Escape acts at once.
//
// End of input: on a terminal (read gives 0 or fails, poll reports a
// hang-up) the program ends at once, as after 'N' in the exit dialog; so it
// does when a write fails. From a pipe or file, ReadLine first reports end
// of input with nothing read (false); a key wait or test then ends the
// program. The calls below only record such an ending; the console's entry
// points at the bottom of this file end the program.
//
// The state is one record, handed down explicitly from the entry points.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "console/console.h"
#include "console/console_core.h"
#include "console/frame.h"
#include "console/frame_window.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/terminal_signals.h"
#include "console/terminfo.h"
#include "console/window.h"
#include "posix/clock.h"

namespace {

constexpr long long kMillisecond = 1'000'000;         // in nanoseconds
constexpr long long kEscapeWait = 50 * kMillisecond;  // a lone Escape: no more bytes within it
// A sequence begun waits this long for each next byte (one takes about
// 35 ms at 300 baud, the slowest link), and at most kSequenceWait in all.
constexpr long long kByteWait = 50 * kMillisecond;
constexpr long long kSequenceWait = 1000 * kMillisecond;
constexpr long long kFrameInterval = 20 * kMillisecond;
constexpr long long kAskInterval = 4 * kMillisecond;
// Less than any reading takes (a conversion alone takes about 10 us): key
// tests closer than this have nothing but drawing between them.
constexpr long long kMoment = 8'000;
constexpr long long kSilence = 1000 * kMillisecond;  // no answer ever: one that never answers
constexpr long long kAnswerLost = 3000 * kMillisecond;
constexpr long long kAnswerWaitLeast = 500 * kMillisecond;  // at an ending
constexpr long long kRetryWrite = 5 * kMillisecond;         // in a key wait, bytes not yet taken
constexpr long long kCloseLimit = 1000 * kMillisecond;

constexpr char kCursorShapeReset[] = "\x1b[0 q";
constexpr char kStatusRequest[] = "\x1b[5n";

struct Output {
  int fd;
  bool reopened;    // fd is the terminal opened again, non-blocking
  bool toTerminal;  // standard output is a terminal
  Bytes pending;
  std::size_t sent;  // of pending
  bool closing;      // writes may fail now without ending the program
  bool dead;         // a write failed: the terminal is gone
};

struct Input {
  int fd;
  bool reopened;  // fd is the terminal opened again, non-blocking
  unsigned char bytes[256];
  std::size_t length;
  bool ended;  // the input ended (a terminal's ending ends the program)
  bool waiting;
  long long started;   // when the wait for the rest of a sequence began
  long long deadline;  // for the rest of it, when waiting
};

// The status requests not answered are in the window, and counted for the
// signal side (AnswersDue), which reads them when a signal gives the
// terminal back.
struct Frames {
  bool hasAnswered;   // the terminal has answered one
  bool silent;        // taken for a terminal that never answers
  long long slowest;  // the longest an answer took, at most kAnswerLost
  long long asked;    // when the last request went
  FrameWindow window;
  long long lineFree;  // when the bytes sent so far have crossed a line of the declared speed
  long long next;      // no frame before this while readings run
  long long nextAsk;   // KeyPressed asks the terminal again from here
};

struct Terminal {
  bool open;
  bool isTerminal;  // standard input is a terminal
  bool asks;        // status requests can be answered: both ends are the terminal
  termios found;    // its state at start, given back at the end
  termios raw;
  Capabilities caps;
  long long nsPerByte;  // a byte's time at the output's declared speed; 0: none declared
  int columns;
  int rows;
  char restore[6 * kCapabilityLength];  // for CloseConsole and the signal handlers
};

// What KeyPressed saw at the last test, to tell a loop that only waits for a
// key (and draws the same again) from readings.
struct KeyTests {
  long long last;  // when the last test ended
  bool hasModel;
  Screen model;  // as it was then, kept only while tests come a moment apart
};

struct Console {
  Terminal term;
  Output out;
  Input in;
  Shown shown;
  bool notice;    // the too-small notice is showing
  bool paintDue;  // the window is to be painted again whole (resize, resume)
  // A picture of the whole window in place of the model (console/window.h);
  // `painterWhole`: the window's content is not known to it.
  const WindowPainter* painter;
  bool painterWhole;
  long long painterSpan;  // the last painter frame's share of its byte budget, ns
  Frames frames;
  KeyTests tests;
};

Console console;  // only the entry points at the bottom name it

timespec Span(long long nanoseconds) {
  if (nanoseconds < 0) nanoseconds = 0;
  return timespec{static_cast<time_t>(nanoseconds / 1'000'000'000),
                  static_cast<long>(nanoseconds % 1'000'000'000)};
}

// The terminal is gone: a write failed, or its input ended.
bool Lost(const Console& c) {
  return c.out.dead || (c.in.ended && c.term.isTerminal);
}

// --- output ---

// Writes what the terminal takes now, looping on partial writes; true when
// everything is out. A failed write means the terminal is gone (out.dead).
// After a stop and resume nothing more goes: the repaint that follows shows
// it all.
bool Send(Output& out) {
  if (out.dead) {
    out.pending.length = out.sent = 0;  // nothing more goes to a terminal that is gone
    return false;
  }
  while (out.sent < out.pending.length) {
    if (ResumePending()) return false;
    // Counted as taken before the write, so that a handler running in
    // between waits for an answer rather than miss one.
    long long offered = static_cast<long long>(out.pending.length - out.sent);
    CountWritten(offered);
    ssize_t n = write(out.fd, out.pending.data + out.sent, out.pending.length - out.sent);
    CountWritten((n > 0 ? n : 0) - offered);
    if (n > 0) {
      out.sent += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return false;
    out.dead = true;
    out.pending.length = out.sent = 0;
    return false;
  }
  out.pending.length = out.sent = 0;
  return true;
}

bool Sending(const Output& out) {
  return out.sent < out.pending.length;
}

// The kernel's output queue holds nothing (a pseudo-terminal's never does).
bool QueueDrained(const Output& out) {
  int queued = 0;
  return ioctl(out.fd, TIOCOUTQ, &queued) != 0 || queued == 0;
}

// Waits until everything is out or the limit, at the close.
void SendAll(Output& out, long long limit) {
  while (!Send(out) && Sending(out) && !ResumePending()) {
    long long left = limit - MonotonicNanoseconds();
    if (left <= 0) return;
    pollfd writable{out.fd, POLLOUT, 0};
    poll(&writable, 1, static_cast<int>(left / kMillisecond + 1));
  }
}

// --- frames ---

// The requests in flight are given up: their answers, should they come,
// are taken out of the input and count for nothing.
void GiveUpAnswers(Frames& frames, long long now) {
  GiveUpRequests(frames.window, now);
  SetAnswersDue(0);
}

// When the answer to the oldest request in flight is given up.
long long AnswerGivenUpAt(const Frames& frames) {
  return OldestSent(frames.window) + (frames.hasAnswered ? kAnswerLost : kSilence);
}

// The answer to the oldest request is late: lost, or never to come.
// Either way it is then taken for one that does not answer (plain pacing)
// until an answer comes again.
bool GiveUpLateAnswer(Frames& frames, long long now) {
  if (now <= AnswerGivenUpAt(frames)) return false;
  frames.silent = true;
  GiveUpAnswers(frames, now);
  return true;
}

// Whether this frame asks for an answer: always, but where the terminal
// does not answer (now), only once a second for one that has answered
// before, to see it answer again.
bool AsksWithFrame(const Console& c, long long now) {
  if (!c.term.asks || c.out.closing || !HasRoom(c.frames.window)) return false;
  if (!c.frames.hasAnswered && AnswersDue() > 0) return false;  // the first is still out
  if (!c.frames.silent) return true;
  return c.frames.hasAnswered && now - c.frames.asked >= kSilence;
}

// How long the answer to a request may take before the handlers and the
// close give it up: a few times the slowest answer seen, at least 500 ms (a
// round trip varies), at most 3 s; 3 s before the first answer.
long long AnswerWait(const Frames& frames) {
  if (!frames.hasAnswered) return kAnswerLost;
  long long wait = 3 * frames.slowest;
  if (wait < kAnswerWaitLeast) return kAnswerWaitLeast;
  return wait < kAnswerLost ? wait : kAnswerLost;
}

void PaintWindow(Console& c);

// True when the window shows the model, or the painter's picture.
bool WindowShown(const Console& c, const Screen& model) {
  if (c.painter) return !c.painterWhole && !c.painter->differs();
  return ModelShown(c.shown, model);
}

// The frame of the model, or the painter's bytes as far as they fit (the
// terminal's cursor is then wherever they left it).
void MakeWindowFrame(Console& c, const Screen& model) {
  if (!c.painter) {
    MakeFrame(c.shown, model, c.term.caps, c.out.pending);
    return;
  }
  Bytes& out = c.out.pending;
  std::size_t length =
      c.painter->paint(c.painterWhole, out.data + out.length, sizeof out.data - out.length);
  out.length += length;
  c.painterWhole = false;
  c.shown.column = 0;
  c.painterSpan = c.painter->byteBudget > 0
                      ? static_cast<long long>(length) * 1'000'000'000LL / c.painter->byteBudget
                      : 0;
}

// Sends a frame when one may go: the last one's bytes all taken, its answer
// in, the 20 ms since it over unless `urgent`, and the window not showing
// the model already.
void SendFrameIfDue(Console& c, const Screen& model, long long now, bool urgent) {
  if (Sending(c.out)) return;
  long long start = WrittenBytes();  // this frame's first byte, a repaint's included
  if (c.paintDue) {
    // Resizes and resumes while the terminal took nothing come to one.
    c.paintDue = false;
    PaintWindow(c);
  }
  if (c.notice) return;
  if (!urgent && now < c.frames.next) return;
  bool held = AnswersDue() > 0 && !c.frames.silent && !GiveUpLateAnswer(c.frames, now);
  long long written = WrittenBytes() + static_cast<long long>(c.out.pending.length - c.out.sent);
  if (held && c.frames.hasAnswered && !WindowOpen(c.frames.window, written)) return;
  // While frames are out unanswered, or no answers pace them (none yet, or
  // none to come), a frame also waits for the kernel's output queue to
  // drain and for the bytes before it to cross at the line's declared speed,
  // so a slow line is never flooded and the screen is never older than the
  // queue takes.
  if ((held || c.frames.silent) && (!QueueDrained(c.out) || now < c.frames.lineFree)) {
    c.frames.next = now + kRetryWrite;
    return;
  }
  if (WindowShown(c, model)) {
    // A painter's picture costs more than a look at the model: while
    // readings run it is looked at again after the interval.
    if (c.painter && !urgent) c.frames.next = now + kFrameInterval;
    return;
  }
  MakeWindowFrame(c, model);
  if (AsksWithFrame(c, now)) {
    // The handlers read the answers still due before giving the terminal
    // back, so they are told before the request goes out.
    Append(c.out.pending, kStatusRequest);
    long long end = WrittenBytes() + static_cast<long long>(c.out.pending.length - c.out.sent);
    SetLastRequest(end, now + AnswerWait(c.frames));
    RequestSent(c.frames.window, start, end, now);
    SetAnswersDue(c.frames.window.count);
    c.frames.asked = now;
  }
  c.frames.next = now + (c.painterSpan > kFrameInterval ? c.painterSpan : kFrameInterval);
  long long crossing = c.frames.lineFree > now ? c.frames.lineFree : now;
  c.frames.lineFree = crossing + static_cast<long long>(c.out.pending.length) * c.term.nsPerByte;
  Send(c.out);
}

void Answered(Frames& frames, long long now) {
  long long took = RequestAnswered(frames.window, now);
  SetAnswersDue(frames.window.count);
  if (took > frames.slowest) frames.slowest = took < kAnswerLost ? took : kAnswerLost;
  if (frames.silent) GiveUpAnswers(frames, now);  // the requests while it did not answer
  frames.hasAnswered = true;
  frames.silent = false;
}

// --- the window ---

void ReadWindowSize(Terminal& term) {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) < 0 || size.ws_col == 0 || size.ws_row == 0) {
    size.ws_col = kScreenColumns;
    size.ws_row = kScreenRows;
  }
  term.columns = size.ws_col;
  term.rows = size.ws_row;
}

bool TooSmall(const Terminal& term) {
  return term.columns < kScreenColumns || term.rows < kScreenRows;
}

// What the terminal shows is forgotten: the next frame paints it all.
void Repaint(Console& c) {
  c.notice = false;
  c.painterWhole = true;
  Append(c.out.pending, c.term.caps.resetAttributes);
  AppendHide(c.shown, c.term.caps, c.out.pending);
  if (c.term.caps.clear[0] != '\0') {
    AppendClear(c.shown, c.term.caps, c.out.pending);
  } else {
    std::memset(c.shown.screen.cells, 0, sizeof c.shown.screen.cells);
    c.shown.column = 0;
  }
}

void ShowNotice(Console& c) {
  char notice[160];
  int length = std::snprintf(
      notice, sizeof notice, "%.64s needs a window of at least %dx%d (this one is %dx%d)",
      program_invocation_short_name, kScreenColumns, kScreenRows, c.term.columns, c.term.rows);
  Append(c.out.pending, c.term.caps.resetAttributes);
  AppendHide(c.shown, c.term.caps, c.out.pending);
  if (c.term.caps.clear[0] != '\0') {
    Append(c.out.pending, c.term.caps.clear);
  } else {
    c.shown.column = 0;
  }
  AppendMove(c.shown, c.term.caps, 1, 1, c.out.pending);
  Append(c.out.pending, notice, length);
  c.shown.column = 0;
  c.notice = true;
  Send(c.out);
}

// After a resize or a resume: the notice or the whole screen.
void PaintWindow(Console& c) {
  ReadWindowSize(c.term);
  if (TooSmall(c.term)) {
    ShowNotice(c);
  } else {
    Repaint(c);
  }
}

// --- terminal modes ---

// A byte's time at the output line's speed, 11 bits a byte (start, eight,
// parity or a second stop, stop), for speeds below 38,400 baud; 0 for
// those and for no terminal. A pseudo-terminal says 38,400 unless its
// owner set a speed (ssh sets the client's), so only a lower one is taken
// for the line's: a serial line, or a session started from one.
long long DeclaredNsPerByte(int fd) {
  termios modes;
  if (tcgetattr(fd, &modes) != 0) return 0;
  static const struct {
    speed_t code;
    long long baud;
  } kSpeeds[] = {{B50, 50},     {B75, 75},     {B110, 110},   {B134, 134},    {B150, 150},
                 {B200, 200},   {B300, 300},   {B600, 600},   {B1200, 1200},  {B1800, 1800},
                 {B2400, 2400}, {B4800, 4800}, {B9600, 9600}, {B19200, 19200}};
  speed_t speed = cfgetospeed(&modes);
  for (const auto& s : kSpeeds) {
    if (s.code == speed) return 11 * 1'000'000'000LL / s.baud;
  }
  return 0;
}

termios RawModes(termios modes) {
  modes.c_iflag &= ~(ICRNL       // Enter gives CR (13), not NL
                     | INLCR     // NL stays NL
                     | IGNCR     // CR is not dropped
                     | ISTRIP);  // all eight bits kept, for UTF-8
  // IXON/IXOFF and BRKINT are kept: flow control on serial lines, and a
  // break interrupts, as before.
  modes.c_oflag &= ~OPOST;       // no output processing: frames hold no line ends
  modes.c_lflag &= ~(ICANON      // no line editing by the kernel: bytes come as typed
                     | ECHO      // no echo
                     | ECHONL    // not even of NL
                     | IEXTEN);  // Ctrl-V and Ctrl-O are plain keys
  // ISIG is kept: Ctrl-C, Ctrl-\ and Ctrl-Z keep their meaning.
  modes.c_cc[VMIN] = 1;   // read returns as soon as one byte is there
  modes.c_cc[VTIME] = 0;  // with no timer: all timing is done by poll
  return modes;
}

void SetModes(const termios& modes) {
  while (tcsetattr(STDIN_FILENO, TCSADRAIN, &modes) < 0 && errno == EINTR) {
  }
}

// Raw mode and the alternate screen; the handlers give them back.
void EnterRawModeAndScreen(Console& c) {
  SetTerminalTaken(true);
  if (!c.term.isTerminal) return;
  SetModes(c.term.raw);
  Append(c.out.pending, c.term.caps.enterScreen);
}

// The work the signal handlers left: after a resume the terminal is taken
// again, and after a resume or resize the window is painted again.
void ApplySignalFlags(Console& c) {
  bool resumed = TestAndClearResumed();
  bool resized = TestAndClearResized();
  if (resumed) {
    // From before the stop: it would land on the screen given back.
    c.out.pending.length = c.out.sent = 0;
    GiveUpAnswers(c.frames, MonotonicNanoseconds());  // taken by the handler or given up
    EnterRawModeAndScreen(c);
  }
  if (resumed || resized) c.paintDue = true;  // with the next frame, when the output takes it
}

// The terminal on `fd` opened again, non-blocking; `fd` itself where it is
// no terminal or cannot be opened. A read then never waits, even when a stop
// and resume came between the poll and the read and the terminal is in line
// mode until the console takes it again; a write never waits for a slow
// terminal.
int OpenNonBlocking(int fd, int mode, bool& reopened) {
  int again = isatty(fd) ? OpenAgainNonBlocking(fd, mode) : -1;
  reopened = again >= 0;
  return reopened ? again : fd;
}

// The bytes that give the window back, for CloseConsole and the handlers.
// A window on a terminal is cleared first: on the alternate screen that is
// not seen, and a terminal without one is left blank with the cursor at the
// top, so the shell's prompt starts on a fresh line, nothing of the
// program's screen in its way.
void PrepareRestore(Terminal& term, bool toTerminal) {
  std::snprintf(term.restore, sizeof term.restore, "%s%s%s%s%s", term.caps.resetAttributes,
                kCursorShapeReset, term.caps.showCursor, toTerminal ? term.caps.clear : "",
                term.isTerminal ? term.caps.leaveScreen : "");
  InstallSignalHandlers(term.isTerminal ? &term.found : nullptr, term.restore,
                        std::strlen(term.restore));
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
  c.frames = Frames{};
  c.frames.window = NewFrameWindow();
  c.in.length = 0;
  c.in.ended = c.in.waiting = false;
  c.paintDue = false;
  c.shown.screen.cursorVisible = true;
  c.shown.column = 0;
  PrepareRestore(c.term, c.out.toTerminal);
  EnterRawModeAndScreen(c);
  PaintWindow(c);
  return true;
}

// --- input ---

void StartWaiting(Input& in, long long now) {
  if (in.waiting) return;
  in.waiting = true;
  in.started = now;
  in.deadline = now + kEscapeWait;
}

// A byte more came while a sequence waits for its rest: the wait starts
// again for the next byte, within the wait for the whole.
void WaitForNextByte(Input& in, long long now) {
  if (!in.waiting) return;
  long long next = now + kByteWait;
  long long last = in.started + kSequenceWait;
  in.deadline = next < last ? next : last;
}

// The wait for the rest of a sequence is over: decode what is there.
bool SequenceWaitOver(const Input& in, long long now) {
  return in.ended || (in.waiting && now >= in.deadline);
}

void Drop(Input& in, std::size_t at, std::size_t count) {
  std::memmove(in.bytes + at, in.bytes + at + count, in.length - at - count);
  in.length -= count;
  if (at == 0) in.waiting = false;
}

// Takes the terminal's answers out of what came, wherever they stand among
// the keys.
void RemoveAnswers(Console& c) {
  std::size_t at = 0;
  while (at < c.in.length) {
    DecodedKey key = DecodeKey(c.in.bytes + at, c.in.length - at, false);
    if (key.consumed == 0) return;
    if (key.answer) {
      Drop(c.in, at, key.consumed);
      Answered(c.frames, MonotonicNanoseconds());
    } else {
      at += key.consumed;
    }
  }
}

// Takes in what has come: all there is from a terminal, one byte from a pipe
// or file (so nothing is read past what the program uses).
void ReadMore(Console& c) {
  Input& in = c.in;
  std::size_t room = c.term.isTerminal ? sizeof in.bytes - in.length : 1;
  if (room == 0) return;
  ssize_t n = read(in.fd, in.bytes + in.length, room);
  if (n > 0) {
    std::size_t before = in.length;
    in.length += n;
    RemoveAnswers(c);
    // Only bytes that stay (no answers) may be the rest of a sequence begun.
    if (in.length > before) WaitForNextByte(in, MonotonicNanoseconds());
    return;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  in.ended = true;
}

// Looks for input, waiting at most `timeout` (negative: no limit), and
// takes in what came.
void Poll(Console& c, long long timeout) {
  pollfd keyboard{c.in.fd, POLLIN, 0};
  timespec span = Span(timeout);
  if (WaitInput(keyboard, timeout < 0 ? nullptr : &span) > 0) ReadMore(c);
}

// Drops swallowed sequences at the front; true when a whole key is next.
bool KeyReady(Console& c, long long now) {
  for (;;) {
    bool final = SequenceWaitOver(c.in, now);
    DecodedKey key = DecodeKey(c.in.bytes, c.in.length, final);
    if (key.consumed == 0) {
      if (c.in.length > 0) StartWaiting(c.in, now);
      return false;
    }
    if (key.count > 0) return true;
    if (key.answer) Answered(c.frames, now);
    Drop(c.in, 0, key.consumed);
  }
}

void TakeKey(Input& in, long long now, ConsoleKey& key) {
  DecodedKey decoded = DecodeKey(in.bytes, in.length, SequenceWaitOver(in, now));
  Drop(in, 0, decoded.consumed);
  key.code = decoded.codes[0];
  key.second = decoded.count == 2 ? decoded.codes[1] : -1;
}

// How long a key wait may sleep: until the Escape wait ends, a late answer
// is given up, or bytes not taken may be tried again.
long long WaitLimit(const Console& c, const Screen& model, long long now) {
  long long limit = -1;
  auto atMost = [&](long long span) {
    if (limit < 0 || span < limit) limit = span < 0 ? 0 : span;
  };
  if (c.in.waiting) atMost(c.in.deadline - now);
  if (Sending(c.out)) atMost(kRetryWrite);
  bool queuePaced = c.frames.silent || (!c.frames.hasAnswered && AnswersDue() > 0);
  if (queuePaced && !c.notice && !WindowShown(c, model)) atMost(kRetryWrite);
  if (AnswersDue() > 0 && !c.frames.silent && !WindowShown(c, model))
    atMost(AnswerGivenUpAt(c.frames) + 1 - now);
  return limit;
}

bool SameModel(const Screen& a, const Screen& b) {
  return std::memcmp(a.cells, b.cells, sizeof a.cells) == 0 && a.column == b.column &&
         a.row == b.row && a.cursorVisible == b.cursorVisible;
}

// True when the program tests for a key in a loop that only draws the same
// again: this test comes a moment after the last one (no reading between)
// and the model is as it was then. KeyPressed then sleeps in the kernel
// until a key or 4 ms. Readings never pay for the model's copy: it is kept
// only while tests come a moment apart.
bool OnlyWaitingForAKey(KeyTests& tests, const Screen& model, long long now) {
  if (now - tests.last >= kMoment) {
    tests.hasModel = false;
    return false;
  }
  if (tests.hasModel && SameModel(tests.model, model)) return true;
  tests.model = model;
  tests.hasModel = true;
  return false;
}

// After a long time without a key test (a long reading), the first byte of
// a sequence found now may have waited long already: the rest is waited for
// at once (a lone Escape then acts at this test, not at the next, a whole
// reading later). Returns the time after.
long long WaitForRestOfSequence(Console& c, long long now) {
  while (!KeyReady(c, now) && c.in.waiting && !SequenceWaitOver(c.in, now)) {
    Poll(c, c.in.deadline - now);
    now = MonotonicNanoseconds();
  }
  return now;
}

// Frames out and answers in until the window shows the model and nothing is
// due, or the limit.
void SendUntilShown(Console& c, const Screen& model, long long limit) {
  for (;;) {
    long long now = MonotonicNanoseconds();
    SendFrameIfDue(c, model, now, true);
    if (!Sending(c.out)) Send(c.out);
    bool shown = c.notice || WindowShown(c, model);
    bool done = !Sending(c.out) && shown && AnswersDue() == 0;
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
