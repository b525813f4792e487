/*
 * Builds blank or unknown window pictures, tells whether two differ, and has the frame engine turn
 * the difference into terminal bytes. PictureFrame brings the shown picture up to date as it
 * writes, so callers must keep that picture from one frame to the next.
 */
#include "scope/picture.h"

#include <cstring>

// Cells outside the clamped size keep their old content, so readers must stop at columns and rows.
void ClearPicture(Picture& picture, int columns, int rows) {
  picture.columns = columns < kMaxPictureColumns ? columns : kMaxPictureColumns;
  picture.rows = rows < kMaxPictureRows ? rows : kMaxPictureRows;
  for (int row = 0; row < picture.rows; ++row)
    for (int column = 0; column < picture.columns; ++column) {
      picture.cells[row][column] = U' ';
      picture.colour[row][column] = kColourDefault;
    }
  picture.cursorVisible = false;
  picture.cursorColumn = picture.cursorRow = 0;
  picture.nextRow = 0;
}

void ForgetPicture(Picture& picture, int columns, int rows) {
  ClearPicture(picture, columns, rows);
  // No code point equals kUnknownCell, so even wanted blanks differ and get written.
  for (int row = 0; row < picture.rows; ++row)
    for (int column = 0; column < picture.columns; ++column)
      picture.cells[row][column] = kUnknownCell;
  picture.cursorVisible = true;
}

bool PictureDiffers(const Picture& shown, const Picture& want) {
  if (shown.columns != want.columns || shown.rows != want.rows) return true;
  if (shown.cursorVisible != want.cursorVisible) return true;
  // A hidden cursor's place is not seen, so it makes no difference.
  if (want.cursorVisible &&
      (shown.cursorColumn != want.cursorColumn || shown.cursorRow != want.cursorRow))
    return true;
  for (int row = 0; row < want.rows; ++row) {
    if (std::memcmp(shown.cells[row], want.cells[row], want.columns * sizeof(char32_t)) != 0)
      return true;
    if (std::memcmp(shown.colour[row], want.colour[row], want.columns) != 0) return true;
  }
  return false;
}

std::size_t PictureFrame(Picture& shown, const Picture& want, const Capabilities& caps, char* out,
                         std::size_t room, std::size_t budget) {
  if (shown.columns != want.columns || shown.rows != want.rows)
    ForgetPicture(shown, want.columns, want.rows);
  // Rows lie kMaxPictureColumns cells apart whatever the window's width, so the grids carry that
  // stride beside their size.
  CellGrid wanted{want.columns, want.rows,         kMaxPictureColumns,
                  nullptr,      &want.cells[0][0], &want.colour[0][0]};
  ShownGrid have{shown.columns, shown.rows,         kMaxPictureColumns,
                 nullptr,       &shown.cells[0][0], &shown.colour[0][0]};
  FrameCursor cursor{shown.cursorVisible, shown.cursorColumn, shown.cursorRow};
  FrameCursor wantedCursor{want.cursorVisible, want.cursorColumn, want.cursorRow};
  std::size_t length =
      NewFrame(have, cursor, wanted, wantedCursor, caps, out, room, budget, shown.nextRow);
  // The engine worked on a copy of the cursor; without storing it back the next frame would start
  // from a stale one.
  shown.cursorVisible = cursor.visible;
  shown.cursorColumn = cursor.column;
  shown.cursorRow = cursor.row;
  return length;
}
