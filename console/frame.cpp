/*
 * Brings the terminal's known state in line with the screen model by appending bytes to a buffer.
 * MakeFrame first hides the cursor if needed, then weighs a full clear against the row changes,
 * and leaves the cell writing and the final cursor to NewFrame. The Append helpers update `shown`
 * along with the bytes, so each step starts from what the earlier ones left.
 */
#include "console/frame.h"

#include <cstring>

#include "console/frame_engine.h"

namespace {

// A hidden cursor matches wherever it stands; its position counts only while it is visible.
bool CursorShown(const Shown& shown, const Screen& model) {
  if (model.cursorVisible != shown.screen.cursorVisible) return false;
  return !model.cursorVisible || (shown.column == model.column && shown.row == model.row);
}

// The bytes a row costs written from blank, and written as a change.
int PaintCost(const Screen& model, int row) {
  const char* cells = model.cells[row - 1];
  int length = kScreenColumns;
  while (length > 0 && cells[length - 1] == ' ') --length;
  // Trailing blanks cost nothing after a clear: a lone 'x' in column 5 costs 5 + kMoveLength, a
  // blank row 0.
  return length > 0 ? length + kMoveLength : 0;
}

int ChangeCost(const Shown& shown, const Screen& model, int row) {
  const char* want = model.cells[row - 1];
  const char* have = shown.screen.cells[row - 1];
  int cost = 0;
  // An estimate: one byte for each differing cell, with a single move for the row however
  // scattered they are.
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
  // On a tie the changes are sent without a clear.
  return paint < change;
}

}  // namespace

void Append(Bytes& out, const char* bytes, std::size_t length) {
  // All or nothing, so an escape sequence is never cut in half.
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
  CellGrid want{kScreenColumns, kScreenRows, kScreenColumns, &model.cells[0][0], nullptr, nullptr};
  // Points into `shown` itself, so NewFrame records the cells it writes there directly.
  ShownGrid have{kScreenColumns, kScreenRows, kScreenColumns, &shown.screen.cells[0][0],
                 nullptr,        nullptr};
  FrameCursor cursor{shown.screen.cursorVisible, shown.column, shown.row};
  FrameCursor wanted{model.cursorVisible, model.column, model.row};
  std::size_t room = sizeof out.data - out.length;
  int nextRow = 0;  // the model's frames always fit
  out.length +=
      NewFrame(have, cursor, want, wanted, caps, out.data + out.length, room, room, nextRow);
  // The cursor went in as a copy, so its new state has to be stored back.
  shown.screen.cursorVisible = cursor.visible;
  shown.column = cursor.column;
  shown.row = cursor.row;
}

bool ModelShown(const Shown& shown, const Screen& model) {
  return std::memcmp(model.cells, shown.screen.cells, sizeof model.cells) == 0 &&
         CursorShown(shown, model);
}

void AppendMove(Shown& shown, const Capabilities& caps, int column, int row, Bytes& out) {
  // An unknown position is 0 and matches no 1-based target, so the move is then sent.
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
  // Clearing the window does not change the cursor's visibility, so the flag is carried across
  // ScreenClear.
  bool visible = shown.screen.cursorVisible;
  ScreenClear(shown.screen);
  shown.screen.cursorVisible = visible;
  shown.column = shown.row = 1;
}
