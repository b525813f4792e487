#include "console/frame.h"

#include <cstring>

namespace {

// After writing up to `column` on `row`: where the terminal's cursor is.
void WroteUpTo(Shown& shown, const Capabilities& caps, int column, int row) {
  bool waits = column == kScreenColumns && !caps.wrapsAtOnce;
  shown.column = column < kScreenColumns || waits ? column + 1 : 0;
  shown.row = row;
}

// The changed cells of a row, in stretches (frame.h).
void AppendRowChanges(Shown& shown, const Screen& model, const Capabilities& caps, int row,
                      Bytes& out) {
  const char* want = model.cells[row - 1];
  char* have = shown.screen.cells[row - 1];
  int end = row == kScreenRows && caps.wrapsAtOnce ? kScreenColumns - 1 : kScreenColumns;
  int column = 0;
  while (column < end) {
    if (want[column] == have[column]) {
      ++column;
      continue;
    }
    int last = StretchEnd(have, want, column, end);
    int length = last - column + 1;
    AppendMove(shown, caps, column + 1, row, out);
    Append(out, want + column, length);
    std::memcpy(have + column, want + column, length);
    WroteUpTo(shown, caps, last + 1, row);
    column = last + 1;
  }
  if (end < kScreenColumns) have[end] = want[end];  // as shown as it can be
}

bool CursorShown(const Shown& shown, const Screen& model) {
  if (model.cursorVisible != shown.screen.cursorVisible) return false;
  return !model.cursorVisible || (shown.column == model.column && shown.row == model.row);
}

// The terminal's cursor where the model's is, shown when it is. Past the
// last column it is reached by writing the last column's cell again; a
// terminal that would wrap at once shows it on the last column.
void AppendCursor(Shown& shown, const Screen& model, const Capabilities& caps, Bytes& out) {
  if (!model.cursorVisible) return;
  if (model.column <= kScreenColumns) {
    AppendMove(shown, caps, model.column, model.row, out);
  } else if (shown.column != model.column || shown.row != model.row) {
    AppendMove(shown, caps, kScreenColumns, model.row, out);
    if (!caps.wrapsAtOnce) Append(out, &model.cells[model.row - 1][kScreenColumns - 1], 1);
    shown.column = model.column;
  }
  if (!shown.screen.cursorVisible) {
    Append(out, caps.showCursor);
    Append(out, kCursorShapeReset);
    shown.screen.cursorVisible = true;
  }
}

// The bytes a row costs written from blank, and written as a change.
int PaintCost(const Screen& model, int row) {
  const char* cells = model.cells[row - 1];
  int length = kScreenColumns;
  while (length > 0 && cells[length - 1] == ' ') --length;
  return length > 0 ? length + kMoveLength : 0;
}

int ChangeCost(const Shown& shown, const Screen& model, int row) {
  const char* want = model.cells[row - 1];
  const char* have = shown.screen.cells[row - 1];
  int cost = 0;
  for (int i = 0; i < kScreenColumns; ++i) cost += want[i] != have[i];
  return cost > 0 ? cost + kMoveLength : 0;
}

// True when clearing the window and painting the model costs less than the
// changes (after ClearScreen, say).
bool ClearPays(const Shown& shown, const Screen& model, const Capabilities& caps) {
  if (caps.clear[0] == '\0') return false;
  int paint = static_cast<int>(std::strlen(caps.clear));
  int change = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    paint += PaintCost(model, row);
    change += ChangeCost(shown, model, row);
  }
  return paint < change;
}

}  // namespace

void Append(Bytes& out, const char* bytes, std::size_t length) {
  if (out.length + length > sizeof out.data) return;
  std::memcpy(out.data + out.length, bytes, length);
  out.length += length;
}

void Append(Bytes& out, const char* text) {
  Append(out, text, std::strlen(text));
}

void MakeFrame(Shown& shown, const Screen& model, const Capabilities& caps, Bytes& out) {
  if (!model.cursorVisible && shown.screen.cursorVisible) AppendHide(shown, caps, out);
  if (ClearPays(shown, model, caps)) AppendClear(shown, caps, out);
  for (int row = 1; row <= kScreenRows; ++row) AppendRowChanges(shown, model, caps, row, out);
  AppendCursor(shown, model, caps, out);
}

bool ModelShown(const Shown& shown, const Screen& model) {
  return std::memcmp(model.cells, shown.screen.cells, sizeof model.cells) == 0 &&
         CursorShown(shown, model);
}

void AppendMove(Shown& shown, const Capabilities& caps, int column, int row, Bytes& out) {
  if (shown.column == column && shown.row == row) return;
  char move[kCapabilityLength];
  Append(out, move, CursorMove(caps, column, row, move, sizeof move));
  shown.column = column;
  shown.row = row;
}

void AppendHide(Shown& shown, const Capabilities& caps, Bytes& out) {
  Append(out, caps.hideCursor);
  shown.screen.cursorVisible = false;
}

void AppendClear(Shown& shown, const Capabilities& caps, Bytes& out) {
  Append(out, caps.clear);
  bool visible = shown.screen.cursorVisible;
  ScreenClear(shown.screen);
  shown.screen.cursorVisible = visible;
  shown.column = shown.row = 1;
}
