#include "console/terminal_window.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/terminal_console.h"

namespace {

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
  std::size_t length =
      c.painter->paint(c.painterWhole, out.data + out.length, sizeof out.data - out.length);
  out.length += length;
  c.painterWhole = false;
  c.shown.column = 0;
  c.painterSpan = c.painter->byteBudget > 0
                      ? static_cast<long long>(length) * 1'000'000'000LL / c.painter->byteBudget
                      : 0;
}
