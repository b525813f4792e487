// The console on a POSIX terminal: standard input for keys, standard output
// for the screen.
//
// Escape sequences written (VT100/ANSI, as every terminal in use speaks them):
//   ESC [ row ; column H   cursor position (CUP)
//   ESC [ 2 J              erase the whole window (ED)
//   ESC [ ? 25 l / h       hide / show the cursor (DECTCEM)
//   ESC [ 0 SP q           cursor shape back to the terminal's default (DECSCUSR)
//   ESC [ 0 m              attributes and colours reset (SGR)
//   ESC [ ? 1049 h / l     alternate screen on / off, the cursor saved and restored
//
// Output collects in one fixed buffer and goes out with one write before
// anything waits for or tests the keyboard; with nothing collected there is
// no write. Every cell written is kept in a screen model, from which the
// window is painted again after a stop and resume or a resize (the handlers
// only leave flags; the work is done in the next console call). Keys are
// decoded from the bytes read by DecodeKey.
//
// Nothing goes out that would not change what the window shows: MoveTo only
// moves the model's cursor, and text that stays on its row and matches the
// cells it would write only moves it too. The terminal's own cursor is
// tracked, and moved to the model's when text must go out elsewhere, and
// before a key wait or test while the cursor is shown. So a prompt printed
// again and again unchanged costs no write.
//
// End of input: on a terminal (read gives 0 or fails, poll reports a
// hang-up) the program ends at once, as after 'N' in the exit dialog. From a
// pipe or file, ReadLine first reports end of input with nothing read
// (false); a key wait or test then ends the program.
//
// GetKeyEcho and ReadLine echo printable ASCII only: a control key written
// back would act on the terminal (Escape would start a sequence).
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "console/console.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/terminal_signals.h"

namespace {

constexpr long kEscapeWaitNs = 50'000'000;  // a lone Escape: no more bytes within 50 ms
constexpr std::size_t kLineLimit = 4095;    // characters a line may hold, as in the kernel's

constexpr char kAlternateScreen[] = "\x1b[?1049h";
constexpr char kHideCursor[] = "\x1b[?25l";
constexpr char kShowCursor[] = "\x1b[?25h\x1b[0 q";
constexpr char kClear[] = "\x1b[H\x1b[2J";
// What CloseConsole and the signal handlers write to give the window back.
constexpr char kRestoreTerminal[] = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l";
constexpr char kRestoreOutput[] = "\x1b[0m\x1b[0 q\x1b[?25h";  // input not a terminal

struct Output {
  char bytes[4096];
  std::size_t length;
  bool closing;  // writes may fail now without ending the program again
};

struct Input {
  unsigned char bytes[256];
  std::size_t length;
  int second;  // the pending second code of a key without a character, or -1
  bool ended;  // a pipe or file at its end
  bool waiting;
  timespec deadline;  // for the rest of a sequence, when waiting
};

// A line typed for ReadLine, handed out 79 characters at a time.
struct Line {
  char text[kLineLimit + 1];
  std::size_t length;
  std::size_t next;
};

// Where the terminal's own cursor is, 1-based; column 0 when not known. A
// column past the window's last is the state after writing the last column:
// the cursor stays on it, the next character wraps.
struct Cursor {
  int column;
  int row;
};

struct Terminal {
  bool open;
  bool isTerminal;  // standard input is a terminal
  termios found;    // its state at start, given back at the end
  termios raw;
  Screen screen;
  Cursor shown;
};

Output out;
Input in{{}, 0, -1, false, false, {}};
Line line;
Terminal term;

[[noreturn]] void EndProgram() {
  CloseConsole();
  std::exit(0);
}

// --- output ---

// One write of everything collected, looping on partial writes; a failed
// write means the terminal is gone. After a stop and resume the rest is
// dropped: it would land on the screen given back, and the repaint that
// follows shows it all.
void Flush() {
  std::size_t done = 0;
  while (done < out.length && !ResumePending()) {
    ssize_t n = write(STDOUT_FILENO, out.bytes + done, out.length - done);
    if (n > 0) {
      done += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd writable{STDOUT_FILENO, POLLOUT, 0};
      poll(&writable, 1, -1);
      continue;
    }
    out.length = 0;
    if (!out.closing) EndProgram();
    return;
  }
  out.length = 0;
}

void Emit(const char* bytes, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (out.length == sizeof out.bytes) Flush();
    out.bytes[out.length++] = bytes[i];
  }
}

void Emit(const char* text) {
  Emit(text, std::strlen(text));
}

void EmitPosition(int column, int row) {
  char sequence[32];
  int length = std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row, column);
  Emit(sequence, length);
}

bool ShownAt(int column, int row) {
  return term.shown.column == column && term.shown.row == row;
}

// What the cell at (column, row) shows; blank outside the model, where the
// program draws nothing.
char CellAt(int column, int row) {
  const Screen& screen = term.screen;
  bool kept = column <= ModelColumns(screen) && row <= ModelRows(screen);
  return kept ? screen.cells[row - 1][column - 1] : ' ';
}

// Puts the terminal's cursor where the model's is. Past the last column it
// is reached by writing the last column's cell again.
void PlaceCursor() {
  const Screen& screen = term.screen;
  if (ShownAt(screen.column, screen.row)) return;
  int column = screen.column < screen.windowColumns ? screen.column : screen.windowColumns;
  EmitPosition(column, screen.row);
  if (screen.column > column) {
    char cell = CellAt(column, screen.row);
    Emit(&cell, 1);
  }
  term.shown = {screen.column, screen.row};
}

// Before a key wait or test: a shown cursor must be where the program put it.
void SettleCursor() {
  if (term.screen.cursorVisible) PlaceCursor();
}

// True for printable ASCII that fits on the cursor's row from the cursor on,
// within the model.
bool StaysOnRow(const char* text, std::size_t length) {
  const Screen& screen = term.screen;
  if (screen.column > ModelColumns(screen) || screen.row > ModelRows(screen)) return false;
  if (length > static_cast<std::size_t>(ModelColumns(screen) - screen.column + 1)) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] < ' ' || text[i] > '~') return false;
  }
  return true;
}

// Text on the cursor's row: when a cell changes, the text goes out, from a
// cursor move unless the terminal's cursor is there; unchanged cells at its
// end stay unsent when they are more than a cursor move costs.
void ShowOnRow(const char* text, std::size_t length) {
  constexpr std::size_t kMoveLength = 8;  // ESC [ row ; column H
  Screen& screen = term.screen;
  char* cells = &screen.cells[screen.row - 1][screen.column - 1];
  std::size_t end = length;
  while (end > 0 && cells[end - 1] == text[end - 1]) --end;
  if (end > 0 && length - end < kMoveLength) end = length;
  if (end > 0) {
    if (!ShownAt(screen.column, screen.row)) EmitPosition(screen.column, screen.row);
    Emit(text, end);
    std::memcpy(cells, text, end);
    term.shown = {screen.column + static_cast<int>(end), screen.row};
  }
  screen.column += static_cast<int>(length);
}

// Any other text, from the model's cursor; "\n" goes out as CR LF. A
// backspace from past the last column is a cursor move: terminals differ
// there.
void ShowAnyText(const char* text, std::size_t length) {
  Screen& screen = term.screen;
  PlaceCursor();
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] == '\n') {
      Emit("\r\n", 2);
    } else if (text[i] == '\b' && screen.column > screen.windowColumns) {
      EmitPosition(screen.windowColumns, screen.row);
    } else {
      Emit(&text[i], 1);
    }
    ScreenPut(screen, &text[i], 1);
  }
  term.shown = {screen.column, screen.row};
}

// Text shown at the cursor and kept in the model.
void Show(const char* text, std::size_t length) {
  if (StaysOnRow(text, length)) {
    ShowOnRow(text, length);
  } else {
    ShowAnyText(text, length);
  }
}

// --- the window ---

void ReadWindowSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) < 0 || size.ws_col == 0 || size.ws_row == 0) {
    size.ws_col = kScreenColumns;
    size.ws_row = kScreenRows;
  }
  ScreenResize(term.screen, size.ws_col, size.ws_row);
}

std::size_t ShownLength(int row) {
  const char* cells = term.screen.cells[row - 1];
  std::size_t length = ModelColumns(term.screen);
  while (length > 0 && cells[length - 1] == ' ') --length;
  return length;
}

// Paints the whole window from the model: cells, cursor, cursor visibility.
void Repaint() {
  Emit(kHideCursor);
  Emit("\x1b[0m");
  Emit(kClear);
  for (int row = 1; row <= ModelRows(term.screen); ++row) {
    std::size_t length = ShownLength(row);
    if (length == 0) continue;
    EmitPosition(1, row);
    Emit(term.screen.cells[row - 1], length);
  }
  term.shown = {0, 0};
  PlaceCursor();
  if (term.screen.cursorVisible) Emit(kShowCursor);
}

// --- terminal modes ---

termios RawModes(termios modes) {
  modes.c_iflag &= ~(ICRNL       // Enter gives CR (13), not NL
                     | INLCR     // NL stays NL
                     | IGNCR     // CR is not dropped
                     | ISTRIP);  // all eight bits kept, for UTF-8
  // IXON/IXOFF and BRKINT are kept: flow control on serial lines, and a
  // break interrupts, as before.
  modes.c_oflag &= ~OPOST;       // no output processing: the console writes CR LF itself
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
  Emit(kAlternateScreen);
}

// The work the signal handlers left: after a resume the terminal is taken
// again, and after a resume or resize the window is painted again.
void CatchUp() {
  bool resumed = TakeResumed();
  bool resized = TakeResized();
  if (resumed) {
    out.length = 0;  // collected before the stop: it would land on the screen given back
    TakeTerminal();
  }
  if (!resumed && !resized) return;
  ReadWindowSize();
  Repaint();
}

void Service() {
  CatchUp();
  SettleCursor();
  Flush();
}

// --- input ---

timespec Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

void StartWaiting() {
  if (in.waiting) return;
  in.waiting = true;
  in.deadline = Now();
  in.deadline.tv_nsec += kEscapeWaitNs;
  if (in.deadline.tv_nsec >= 1'000'000'000) {
    in.deadline.tv_nsec -= 1'000'000'000;
    ++in.deadline.tv_sec;
  }
}

// The wait for the rest of a sequence is over: decode what is there.
bool Overdue() {
  return in.ended || (in.waiting && !Before(Now(), in.deadline));
}

timespec TimeLeft() {
  timespec left{0, 0};
  timespec now = Now();
  if (!Before(now, in.deadline)) return left;
  left.tv_sec = in.deadline.tv_sec - now.tv_sec;
  left.tv_nsec = in.deadline.tv_nsec - now.tv_nsec;
  if (left.tv_nsec < 0) {
    left.tv_nsec += 1'000'000'000;
    --left.tv_sec;
  }
  return left;
}

void Drop(std::size_t count) {
  std::memmove(in.bytes, in.bytes + count, in.length - count);
  in.length -= count;
  in.waiting = false;
}

// Takes in what has come: all there is from a terminal, one byte from a pipe
// or file (so nothing is read past what the program uses). The end of a
// terminal's input ends the program.
void ReadMore() {
  std::size_t room = term.isTerminal ? sizeof in.bytes - in.length : 1;
  if (room == 0) return;
  ssize_t n = read(STDIN_FILENO, in.bytes + in.length, room);
  if (n > 0) {
    in.length += n;
    return;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (term.isTerminal) EndProgram();
  in.ended = true;
}

// Drops swallowed sequences at the front; true when a whole key is next.
bool KeyReady(bool final) {
  for (;;) {
    DecodedKey key = DecodeKey(in.bytes, in.length, final);
    if (key.consumed == 0) {
      if (in.length > 0) StartWaiting();
      return false;
    }
    if (key.count > 0) return true;
    Drop(key.consumed);
  }
}

int TakeKey(bool final) {
  DecodedKey key = DecodeKey(in.bytes, in.length, final);
  Drop(key.consumed);
  if (key.count == 2) in.second = key.codes[1];
  return key.codes[0];
}

// Looks for input, waiting at most `timeout` (null: no limit), and takes in
// what came.
void Poll(const timespec* timeout) {
  pollfd keyboard{STDIN_FILENO, POLLIN, 0};
  if (WaitInput(keyboard, timeout) > 0) ReadMore();
}

// The next key, waiting as long as it takes; -1 at the end of a pipe or file.
int WaitKey() {
  for (;;) {
    Service();
    if (in.second >= 0) {
      int second = in.second;
      in.second = -1;
      return second;
    }
    bool final = Overdue();
    if (KeyReady(final)) return TakeKey(final);
    if (in.ended) return -1;
    if (!in.waiting) {
      Poll(nullptr);
      continue;
    }
    timespec left = TimeLeft();
    Poll(&left);
  }
}

// --- the line editor ---

void Append(char c) {
  line.text[line.length++] = c;
  Show(&c, 1);
}

void EraseLast() {
  if (line.length == 0) return;
  --line.length;
  Show("\b \b", 3);
}

// Reads keys up to Enter with echo and Backspace; false at end of input with
// nothing typed. Keys without a character, and control keys, are ignored.
bool EditLine() {
  line.length = line.next = 0;
  in.second = -1;  // a key that GetKey took is gone, its second code with it
  for (;;) {
    int key = WaitKey();
    if (key < 0) return line.length > 0;
    if (key == 0) {
      WaitKey();  // the second code
    } else if (key == kKeyEnter || key == '\n') {
      Append('\n');
      return true;
    } else if (key == 8 || key == 127) {
      EraseLast();
    } else if (key >= ' ' && key < 127 && line.length < kLineLimit) {
      Append(static_cast<char>(key));
    }
  }
}

// The next 79 characters of the line (or its rest), NUL-terminated.
void HandOut(char* buffer) {
  std::size_t count = line.length - line.next;
  if (count > kLineBufferSize - 1) count = kLineBufferSize - 1;
  std::memcpy(buffer, line.text + line.next, count);
  buffer[count] = '\0';
  line.next += count;
}

}  // namespace

void ClearScreen() {
  ScreenClear(term.screen);
  Emit(kClear);
  term.shown = {1, 1};
}

void MoveTo(int column, int row) {
  ScreenMoveTo(term.screen, column, row);
}

void Print(const char* format, ...) {
  char text[kScreenColumns * kScreenRows + 1];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length < 0) return;
  if (length >= static_cast<int>(sizeof text)) length = sizeof text - 1;
  Show(text, length);
}

int GetKey() {
  int key = WaitKey();
  if (key < 0) EndProgram();
  return key;
}

int GetKeyEcho() {
  bool secondCode = in.second >= 0;  // a key's second code is no character
  int key = GetKey();
  if (!secondCode && key >= ' ' && key < 127) {
    char c = static_cast<char>(key);
    Show(&c, 1);
  }
  return key;
}

bool KeyPressed() {
  Service();
  if (in.second >= 0 || KeyReady(Overdue())) return true;
  static const timespec kNoWait{0, 0};
  if (!in.ended) Poll(&kNoWait);
  if (KeyReady(Overdue())) return true;
  if (in.ended) EndProgram();
  return false;
}

bool ReadLine(char* buffer) {
  if (line.next == line.length && !EditLine()) return false;
  HandOut(buffer);
  return true;
}

void HideTextCursor() {
  if (!term.screen.cursorVisible) return;
  term.screen.cursorVisible = false;
  Emit(kHideCursor);
}

void ShowTextCursor() {
  term.screen.cursorVisible = true;
  PlaceCursor();
  Emit(kShowCursor);
}

void MaximizeConsole() {
  if (!term.open) {
    term.open = true;
    term.screen.cursorVisible = true;
    ReadWindowSize();
    term.isTerminal = tcgetattr(STDIN_FILENO, &term.found) == 0;
    term.raw = RawModes(term.found);
    if (term.isTerminal) {
      TakeSignals(&term.found, kRestoreTerminal, sizeof kRestoreTerminal - 1);
    } else {
      TakeSignals(nullptr, kRestoreOutput, sizeof kRestoreOutput - 1);
    }
    TakeTerminal();
  }
  ClearScreen();
  Flush();
}

void CloseConsole() {
  if (!term.open) return;
  term.open = false;
  out.closing = true;
  SettleCursor();
  Flush();
  GiveBackTerminal();
  out.closing = false;
}
