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
// terminal shows, in one write. While readings run (KeyPressed) a frame goes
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
// At most one frame is in flight: a frame ends with a device status request,
// and the next frame waits for its answer, which comes back among the keys
// and is taken out of them. So a slow link shows a screen about one frame
// old. A terminal that has never answered within 1 s of a request is taken
// for one that never does: no more requests, frames paced by the 20 ms and
// by the kernel taking the bytes. A lost answer is given up after 3 s.
// Answers still due when the console closes are waited for (at most 1 s)
// and read, so none reaches the shell; when a signal ends or stops the
// program, its handler reads them (at most 250 ms), and after a resume none
// is expected.
//
// KeyPressed asks the terminal (one ppoll, and a read when bytes came) at
// most once a millisecond, and between times answers from what was read,
// timed by clock_gettime(CLOCK_MONOTONIC), which on x86-64 Linux is served
// by the vDSO with no system call: a polled reading makes no system call of
// its own, and a key is seen within about 1 ms.
//
// A window smaller than 80x24 shows a notice instead of the screen; the
// program goes on underneath in the model, and the screen is painted again
// whole once the window is large enough. So is it after a stop and resume or
// any resize (the handlers only leave flags; the work is done in the next
// console call). Keys are decoded from the bytes read by DecodeKey.
//
// End of input: on a terminal (read gives 0 or fails, poll reports a
// hang-up) the program ends at once, as after 'N' in the exit dialog. From a
// pipe or file, ReadLine first reports end of input with nothing read
// (false); a key wait or test then ends the program.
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
#include "console/keys.h"
#include "console/screen.h"
#include "console/terminal_signals.h"
#include "console/terminfo.h"
#include "console/window.h"

namespace {

constexpr long long kMillisecond = 1'000'000;         // in nanoseconds
constexpr long long kEscapeWait = 50 * kMillisecond;  // a lone Escape: no more bytes within it
constexpr long long kFrameInterval = 20 * kMillisecond;
constexpr long long kAskInterval = 1 * kMillisecond;
constexpr long long kSilence = 1000 * kMillisecond;  // no answer ever: one that never answers
constexpr long long kAnswerLost = 3000 * kMillisecond;
constexpr long long kRetryWrite = 5 * kMillisecond;  // in a key wait, bytes not yet taken
constexpr long long kCloseLimit = 1000 * kMillisecond;
constexpr int kMoveLength = 8;  // about what a cursor move costs, in bytes

constexpr char kCursorShapeReset[] = "\x1b[0 q";
constexpr char kStatusRequest[] = "\x1b[5n";

struct Output {
  int fd;
  bool reopened;  // fd is the terminal opened again, non-blocking
  char bytes[16384];
  std::size_t length;
  std::size_t sent;
  bool closing;  // writes may fail now without ending the program again
  bool dead;     // a write failed: the terminal is gone
};

struct Input {
  int fd;
  bool reopened;  // fd is the terminal opened again, non-blocking
  unsigned char bytes[256];
  std::size_t length;
  bool ended;  // a pipe or file at its end
  bool waiting;
  long long deadline;  // for the rest of a sequence, when waiting
};

// What the terminal shows, as far as frames went out.
struct Shown {
  Screen screen;  // a cell '\0' is not known
  int column;     // the terminal's cursor, 0 when not known; past the last
  int row;        // column after writing there (the wrap waits)
  bool notice;    // the too-small notice is showing
};

struct Frames {
  int requests;  // status requests not answered
  bool answers;  // the terminal has answered one
  bool silent;   // taken for a terminal that never answers
  long long asked;
  long long next;     // no frame before this while readings run
  long long nextAsk;  // KeyPressed asks the terminal again from here
};

struct Terminal {
  bool open;
  bool isTerminal;  // standard input is a terminal
  bool asks;        // status requests can be answered: both ends are the terminal
  termios found;    // its state at start, given back at the end
  termios raw;
  Capabilities caps;
  int columns;
  int rows;
  char restore[4 * kCapabilityLength];  // for CloseConsole and the signal handlers
};

Output out;
Input in;
Shown shown;
Frames frames;
Terminal term;

// A picture of the whole window in place of the model (console/window.h);
// `painterWhole`: the window's content is not known to it.
const WindowPainter* painter = nullptr;
bool painterWhole = true;

long long Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

timespec Span(long long nanoseconds) {
  if (nanoseconds < 0) nanoseconds = 0;
  return timespec{static_cast<time_t>(nanoseconds / 1'000'000'000),
                  static_cast<long>(nanoseconds % 1'000'000'000)};
}

[[noreturn]] void EndProgram() {
  CloseConsole();
  std::exit(0);
}

// --- output ---

// Writes what the terminal takes now, looping on partial writes; true when
// everything is out. A failed write means the terminal is gone. After a stop
// and resume nothing more goes: the repaint that follows shows it all.
bool Send() {
  while (out.sent < out.length) {
    if (ResumePending() || out.dead) return false;
    ssize_t n = write(out.fd, out.bytes + out.sent, out.length - out.sent);
    if (n > 0) {
      out.sent += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return false;
    out.dead = true;
    out.length = out.sent = 0;
    if (!out.closing) EndProgram();
    return false;
  }
  out.length = out.sent = 0;
  return true;
}

bool Sending() {
  return out.sent < out.length;
}

// Waits until everything is out: at the close, or when the buffer is full.
void SendAll() {
  while (!Send() && Sending() && !ResumePending()) {
    pollfd writable{out.fd, POLLOUT, 0};
    poll(&writable, 1, 100);
  }
}

void Emit(const char* bytes, std::size_t length) {
  if (out.length + length > sizeof out.bytes) SendAll();
  if (out.length + length > sizeof out.bytes) return;
  std::memcpy(out.bytes + out.length, bytes, length);
  out.length += length;
}

void Emit(const char* text) {
  Emit(text, std::strlen(text));
}

// --- frames ---

void EmitMove(int column, int row) {
  if (shown.column == column && shown.row == row) return;
  char move[kCapabilityLength];
  Emit(move, CursorMove(term.caps, column, row, move, sizeof move));
  shown.column = column;
  shown.row = row;
}

// After writing up to `column` on `row`: where the terminal's cursor is.
void WroteUpTo(int column, int row) {
  bool waits = column == kScreenColumns && !term.caps.wrapsAtOnce;
  shown.column = column < kScreenColumns || waits ? column + 1 : 0;
  shown.row = row;
}

// The changed cells of a row, each stretch from its first to its last
// change; unchanged cells between are written over when fewer than a
// cursor move costs. The last cell of the last row is left alone on a
// terminal that would scroll on writing it.
void EmitRowChanges(int row) {
  const char* want = consoleScreen.cells[row - 1];
  char* have = shown.screen.cells[row - 1];
  int end = row == kScreenRows && term.caps.wrapsAtOnce ? kScreenColumns - 1 : kScreenColumns;
  int column = 0;
  while (column < end) {
    if (want[column] == have[column]) {
      ++column;
      continue;
    }
    int last = column;
    for (int i = column + 1; i < end && i - last <= kMoveLength; ++i) {
      if (want[i] != have[i]) last = i;
    }
    int length = last - column + 1;
    EmitMove(column + 1, row);
    Emit(want + column, length);
    std::memcpy(have + column, want + column, length);
    WroteUpTo(last + 1, row);
    column = last + 1;
  }
  if (end < kScreenColumns) have[end] = want[end];  // as shown as it can be
}

bool CursorShown() {
  const Screen& model = consoleScreen;
  if (model.cursorVisible != shown.screen.cursorVisible) return false;
  return !model.cursorVisible || (shown.column == model.column && shown.row == model.row);
}

bool ModelShown() {
  if (painter) return !painterWhole && !painter->differs();
  return std::memcmp(consoleScreen.cells, shown.screen.cells, sizeof consoleScreen.cells) == 0 &&
         CursorShown();
}

void EmitHide() {
  Emit(term.caps.hideCursor);
  shown.screen.cursorVisible = false;
}

// The terminal's cursor where the model's is, shown when it is. Past the
// last column it is reached by writing the last column's cell again; a
// terminal that would wrap at once shows it on the last column.
void EmitCursor() {
  const Screen& model = consoleScreen;
  if (!model.cursorVisible) return;
  if (model.column <= kScreenColumns) {
    EmitMove(model.column, model.row);
  } else if (shown.column != model.column || shown.row != model.row) {
    EmitMove(kScreenColumns, model.row);
    if (!term.caps.wrapsAtOnce) Emit(&model.cells[model.row - 1][kScreenColumns - 1], 1);
    shown.column = model.column;
  }
  if (!shown.screen.cursorVisible) {
    Emit(term.caps.showCursor);
    Emit(kCursorShapeReset);
    shown.screen.cursorVisible = true;
  }
}

void EmitClear() {
  Emit(term.caps.clear);
  bool visible = shown.screen.cursorVisible;
  ScreenClear(shown.screen);
  shown.screen.cursorVisible = visible;
  shown.column = shown.row = 1;
}

// The bytes a row costs written from blank, and written as a change.
int PaintCost(int row) {
  const char* cells = consoleScreen.cells[row - 1];
  int length = kScreenColumns;
  while (length > 0 && cells[length - 1] == ' ') --length;
  return length > 0 ? length + kMoveLength : 0;
}

int ChangeCost(int row) {
  const char* want = consoleScreen.cells[row - 1];
  const char* have = shown.screen.cells[row - 1];
  int cost = 0;
  for (int i = 0; i < kScreenColumns; ++i) cost += want[i] != have[i];
  return cost > 0 ? cost + kMoveLength : 0;
}

// True when clearing the window and painting the model costs less than the
// changes (after ClearScreen, say).
bool ClearPays() {
  if (term.caps.clear[0] == '\0') return false;
  int paint = static_cast<int>(std::strlen(term.caps.clear));
  int change = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    paint += PaintCost(row);
    change += ChangeCost(row);
  }
  return paint < change;
}

// The painter's bytes as far as they fit; the terminal's cursor is then
// wherever they left it.
void MakePainterFrame() {
  out.length += painter->paint(painterWhole, out.bytes + out.length, sizeof out.bytes - out.length);
  painterWhole = false;
  shown.column = 0;
}

void MakeFrame() {
  if (painter) {
    MakePainterFrame();
    return;
  }
  if (!consoleScreen.cursorVisible && shown.screen.cursorVisible) EmitHide();
  if (ClearPays()) EmitClear();
  for (int row = 1; row <= kScreenRows; ++row) EmitRowChanges(row);
  EmitCursor();
}

// The handlers read the answers still due before giving the terminal back,
// so they are told the count before a request goes out.
void SetRequests(int count) {
  frames.requests = count;
  SetAnswersDue(count);
}

// The answer to the last request is late: lost, or never to come.
bool AnswerOverdue(long long now) {
  if (frames.answers) {
    if (now - frames.asked <= kAnswerLost) return false;
    SetRequests(0);  // given up: a late one then lets the next frame go early, no harm
    return true;
  }
  if (now - frames.asked <= kSilence) return false;
  frames.silent = true;
  SetRequests(0);
  return true;
}

// Sends a frame when one may go: the last one's bytes all taken, its answer
// in, the 20 ms since it over unless `urgent`, and the window not showing
// the model already.
void Step(long long now, bool urgent) {
  if (Sending() || shown.notice) return;
  if (!urgent && now < frames.next) return;
  if (frames.requests > 0 && !AnswerOverdue(now)) return;
  if (ModelShown()) return;
  MakeFrame();
  if (term.asks && !frames.silent) {
    Emit(kStatusRequest);
    SetRequests(frames.requests + 1);
    frames.asked = now;
  }
  frames.next = now + kFrameInterval;
  Send();
}

void Answered() {
  if (frames.requests > 0) SetRequests(frames.requests - 1);
  frames.answers = true;
  frames.silent = false;
}

// --- the window ---

void ReadWindowSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) < 0 || size.ws_col == 0 || size.ws_row == 0) {
    size.ws_col = kScreenColumns;
    size.ws_row = kScreenRows;
  }
  term.columns = size.ws_col;
  term.rows = size.ws_row;
}

bool TooSmall() {
  return term.columns < kScreenColumns || term.rows < kScreenRows;
}

// What the terminal shows is forgotten: the next frame paints it all.
void Repaint() {
  shown.notice = false;
  painterWhole = true;
  Emit(term.caps.resetAttributes);
  EmitHide();
  if (term.caps.clear[0] != '\0') {
    EmitClear();
  } else {
    std::memset(shown.screen.cells, 0, sizeof shown.screen.cells);
    shown.column = 0;
  }
}

void ShowNotice() {
  char notice[96];
  int length = std::snprintf(notice, sizeof notice,
                             "q47 needs a window of at least %dx%d (this one is %dx%d)",
                             kScreenColumns, kScreenRows, term.columns, term.rows);
  Emit(term.caps.resetAttributes);
  EmitHide();
  if (term.caps.clear[0] != '\0') {
    Emit(term.caps.clear);
  } else {
    shown.column = 0;
  }
  EmitMove(1, 1);
  Emit(notice, length);
  shown.column = 0;
  shown.notice = true;
  Send();
}

// After a resize or a resume: the notice or the whole screen.
void PaintWindow() {
  ReadWindowSize();
  if (TooSmall()) {
    ShowNotice();
  } else {
    Repaint();
  }
}

// --- terminal modes ---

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
void TakeTerminal() {
  SetTerminalTaken(true);
  if (!term.isTerminal) return;
  SetModes(term.raw);
  Emit(term.caps.enterScreen);
}

// The work the signal handlers left: after a resume the terminal is taken
// again, and after a resume or resize the window is painted again.
void CatchUp() {
  bool resumed = TakeResumed();
  bool resized = TakeResized();
  if (resumed) {
    out.length = out.sent = 0;  // from before the stop: it would land on the screen given back
    SetRequests(0);             // their answers: taken by the handler or given up
    TakeTerminal();
  }
  if (resumed || resized) PaintWindow();
}

// The terminal on `fd` opened again, non-blocking; `fd` itself where it is
// no terminal or cannot be opened. A read then never waits, even when a stop
// and resume came between the poll and the read and the terminal is in line
// mode until the console takes it again; a write never waits for a slow
// terminal.
int OpenNonBlocking(int fd, int mode, bool& reopened) {
  reopened = false;
  char path[256];
  if (!isatty(fd) || ttyname_r(fd, path, sizeof path) != 0) return fd;
  int again = open(path, mode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (again < 0) return fd;
  reopened = true;
  return again;
}

// The bytes that give the window back, for CloseConsole and the handlers.
void PrepareRestore() {
  std::snprintf(term.restore, sizeof term.restore, "%s%s%s%s", term.caps.resetAttributes,
                kCursorShapeReset, term.caps.showCursor,
                term.isTerminal ? term.caps.leaveScreen : "");
  TakeSignals(term.isTerminal ? &term.found : nullptr, term.restore, std::strlen(term.restore));
}

void OpenTerminal() {
  char problem[256];
  if (!LoadCapabilities(term.caps, problem, sizeof problem)) {
    std::fprintf(stderr, "%s\n", problem);
    std::exit(1);
  }
  term.open = true;
  term.isTerminal = tcgetattr(STDIN_FILENO, &term.found) == 0;
  term.raw = RawModes(term.found);
  out.fd = OpenNonBlocking(STDOUT_FILENO, O_WRONLY, out.reopened);
  in.fd = OpenNonBlocking(STDIN_FILENO, O_RDONLY, in.reopened);
  term.asks = term.isTerminal && isatty(STDOUT_FILENO);
  frames = Frames{};
  in.length = 0;
  in.ended = in.waiting = false;
  consoleScreen.cursorVisible = true;
  shown.screen.cursorVisible = true;
  shown.column = 0;
  PrepareRestore();
  TakeTerminal();
  PaintWindow();
}

// --- input ---

void StartWaiting(long long now) {
  if (in.waiting) return;
  in.waiting = true;
  in.deadline = now + kEscapeWait;
}

// The wait for the rest of a sequence is over: decode what is there.
bool Overdue(long long now) {
  return in.ended || (in.waiting && now >= in.deadline);
}

void Drop(std::size_t at, std::size_t count) {
  std::memmove(in.bytes + at, in.bytes + at + count, in.length - at - count);
  in.length -= count;
  if (at == 0) in.waiting = false;
}

// Takes the terminal's answers out of what came, wherever they stand among
// the keys.
void TakeAnswers() {
  std::size_t at = 0;
  while (at < in.length) {
    DecodedKey key = DecodeKey(in.bytes + at, in.length - at, false);
    if (key.consumed == 0) return;
    if (key.answer) {
      Drop(at, key.consumed);
      Answered();
    } else {
      at += key.consumed;
    }
  }
}

// Takes in what has come: all there is from a terminal, one byte from a pipe
// or file (so nothing is read past what the program uses). The end of a
// terminal's input ends the program.
void ReadMore() {
  std::size_t room = term.isTerminal ? sizeof in.bytes - in.length : 1;
  if (room == 0) return;
  ssize_t n = read(in.fd, in.bytes + in.length, room);
  if (n > 0) {
    in.length += n;
    TakeAnswers();
    return;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  in.ended = true;
  if (term.isTerminal && !out.closing) EndProgram();
}

// Looks for input, waiting at most `timeout` (negative: no limit), and
// takes in what came.
void Poll(long long timeout) {
  pollfd keyboard{in.fd, POLLIN, 0};
  timespec span = Span(timeout);
  if (WaitInput(keyboard, timeout < 0 ? nullptr : &span) > 0) ReadMore();
}

// Drops swallowed sequences at the front; true when a whole key is next.
bool KeyReady(long long now) {
  for (;;) {
    bool final = Overdue(now);
    DecodedKey key = DecodeKey(in.bytes, in.length, final);
    if (key.consumed == 0) {
      if (in.length > 0) StartWaiting(now);
      return false;
    }
    if (key.count > 0) return true;
    if (key.answer) Answered();
    Drop(0, key.consumed);
  }
}

void TakeKey(long long now, ConsoleKey& key) {
  DecodedKey decoded = DecodeKey(in.bytes, in.length, Overdue(now));
  Drop(0, decoded.consumed);
  key.code = decoded.codes[0];
  key.second = decoded.count == 2 ? decoded.codes[1] : -1;
}

// How long a key wait may sleep: until the Escape wait ends, a late answer
// is given up, or bytes not taken may be tried again.
long long WaitLimit(long long now) {
  long long limit = -1;
  auto atMost = [&](long long span) {
    if (limit < 0 || span < limit) limit = span < 0 ? 0 : span;
  };
  if (in.waiting) atMost(in.deadline - now);
  if (Sending()) atMost(kRetryWrite);
  if (frames.requests > 0 && !ModelShown())
    atMost(frames.asked + (frames.answers ? kAnswerLost : kSilence) + 1 - now);
  return limit;
}

// Frames out and answers in until the window shows the model and nothing is
// due, or the limit.
void Settle(long long limit) {
  for (;;) {
    long long now = Now();
    Step(now, true);
    if (!Sending()) Send();
    bool done = !Sending() && (shown.notice || ModelShown()) && frames.requests == 0;
    if (done || out.dead || in.ended || now >= limit) return;
    Poll(kRetryWrite);
  }
}

}  // namespace

bool BackEndKeyReady() {
  CatchUp();
  long long now = Now();
  if (now >= frames.nextAsk) {
    frames.nextAsk = now + kAskInterval;
    if (!in.ended) Poll(0);
    if (Sending()) Send();
  }
  Step(now, false);
  if (KeyReady(now)) return true;
  if (in.ended) EndProgram();
  return false;
}

bool BackEndTakeKey(ConsoleKey& key) {
  for (;;) {
    CatchUp();
    long long now = Now();
    if (KeyReady(now)) {
      TakeKey(now, key);
      return true;
    }
    if (in.ended) return false;
    if (Sending()) Send();
    Step(now, true);
    Poll(WaitLimit(now));
  }
}

void UseWindowPainter(const WindowPainter* windowPainter) {
  painter = windowPainter;
  painterWhole = true;
  if (!painter && term.open) Repaint();
}

void WindowSize(int& columns, int& rows) {
  columns = term.columns;
  rows = term.rows;
}

const Capabilities& TerminalCapabilities() {
  return term.caps;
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
  if (!term.open) OpenTerminal();
  ScreenClear(consoleScreen);
  Step(Now(), true);
}

void CloseConsole() {
  if (!term.open || out.closing) return;
  out.closing = true;
  if (term.asks || !out.dead) Settle(Now() + kCloseLimit);
  SendAll();
  GiveBackTerminal();
  if (out.reopened) close(out.fd);
  if (in.reopened) close(in.fd);
  term.open = false;
  out.closing = false;
}
