#include "console/terminal_window.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/terminal_console.h"
#include "console/terminal_signals.h"

namespace {

// Synchronised output's update begun and ended (DEC private mode 2026), for
// a terminal that reports the mode and has no Sync in its entry.
constexpr char kBeginSync[] = "\x1b[?2026h";
constexpr char kEndSync[] = "\x1b[?2026l";

// On a line whose speed is known (declared, or learnt from the answers), a
// painter's frame holds what crosses it in this time, so a key's effect,
// drawn from the top, waits behind one such frame and not behind a whole
// picture of a large window (40 KB, 40 s at 960 B/s).
constexpr double kPainterFrameTime = 250e6;  // ns

std::size_t PainterBudget(const Console& c, std::size_t room) {
  double perByte =
      c.term.nsPerByte > 0 ? static_cast<double>(c.term.nsPerByte) : LinkNsPerByte(c.frames.window);
  if (perByte <= 0 || kPainterFrameTime / perByte >= static_cast<double>(room)) return room;
  return static_cast<std::size_t>(kPainterFrameTime / perByte);
}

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

}  // namespace

void PaintWindow(Console& c) {
  ReadWindowSize(c.term);
  if (TooSmall(c.term)) {
    ShowNotice(c);
  } else {
    Repaint(c);
  }
}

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

bool WindowShown(const Console& c, const Screen& model) {
  if (c.painter) return !c.painterWhole && !c.painter->differs();
  return ModelShown(c.shown, model);
}

void MakeWindowFrame(Console& c, const Screen& model) {
  if (!c.painter) {
    MakeFrame(c.shown, model, c.term.caps, c.out.pending);
    return;
  }
  Bytes& out = c.out.pending;
  const char* begin = c.term.caps.beginSync;
  const char* end = c.term.caps.endSync;
  if (begin[0] == '\0' && c.term.sync == SyncedOutput::kYes) {
    begin = kBeginSync;
    end = kEndSync;
  }
  std::size_t endLength = std::strlen(end);
  // Before the update's first byte can go: from now an ending that cuts a
  // frame short ends its update too.
  if (begin[0] != '\0') EndUpdateWithRestore(end);
  Append(out, begin);
  std::size_t room = sizeof out.data - out.length;
  room = room > endLength ? room - endLength : 0;
  std::size_t length =
      c.painter->paint(c.painterWhole, out.data + out.length, room, PainterBudget(c, room));
  out.length += length;
  Append(out, end);
  c.painterWhole = false;
  c.shown.column = 0;
}
