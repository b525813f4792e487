/*
 * Brings a terminal from the picture it shows to the one wanted by sending only the differences.
 * PictureFrame compares the two row by row, writes cursor moves and UTF-8 text into the caller's
 * buffer, and updates the shown picture to match what it has written. The caller must therefore
 * send the returned bytes, or call ForgetPicture if the screen no longer matches. When the buffer
 * is too small for all rows, the remaining ones still differ and a later call picks them up.
 */
#include "scope/picture.h"

#include <cstring>

#include "console/stretch.h"

namespace {

constexpr std::size_t kCursorReserve = 96;  // room kept for the cursor's sequences
constexpr std::size_t kRowBytes = kMaxPictureColumns * 4 + 4096;  // a row's changes at most

struct Bytes {
  char* out;
  std::size_t length;
  std::size_t room;
};

// Adds all of the data or none of it, so an escape sequence or a character is never cut in half.
bool Put(Bytes& bytes, const char* data, std::size_t length) {
  if (bytes.length + length > bytes.room) return false;
  std::memcpy(bytes.out + bytes.length, data, length);
  bytes.length += length;
  return true;
}

bool PutMove(Bytes& bytes, const Capabilities& caps, int column, int row) {
  char move[kCapabilityLength];
  return Put(bytes, move, CursorMove(caps, column, row, move, sizeof move));
}

// The changes from `have` to `want` of one row into `bytes`; false when
// they do not fit.
bool PutRowChanges(Bytes& bytes, const char32_t* have, const char32_t* want, int end, int row,
                   const Capabilities& caps) {
  int column = 0;
  while (column < end) {
    if (want[column] == have[column]) {
      ++column;
      continue;
    }
    int last = StretchEnd(have, want, column, end);
    // The cells count from 0 but the terminal's columns from 1, hence the added one; the row comes
    // in already counted from 1.
    if (!PutMove(bytes, caps, column + 1, row)) return false;
    for (int i = column; i <= last; ++i) {
      char utf8[4];
      if (!Put(bytes, utf8, EncodeUtf8(want[i], utf8))) return false;
    }
    column = last + 1;
  }
  return true;
}

}  // namespace

void ClearPicture(Picture& picture, int columns, int rows) {
  picture.columns = columns < kMaxPictureColumns ? columns : kMaxPictureColumns;
  picture.rows = rows < kMaxPictureRows ? rows : kMaxPictureRows;
  for (int row = 0; row < picture.rows; ++row)
    for (int column = 0; column < picture.columns; ++column) picture.cells[row][column] = U' ';
  picture.cursorVisible = false;
  picture.cursorColumn = picture.cursorRow = 1;
}

void ForgetPicture(Picture& picture, int columns, int rows) {
  ClearPicture(picture, columns, rows);
  for (int row = 0; row < picture.rows; ++row)
    for (int column = 0; column < picture.columns; ++column)
      picture.cells[row][column] = kUnknownCell;
  // Marked visible so that a frame wanting the cursor hidden sends the sequence for it. Position 0
  // matches no real one, as positions start at 1, so a wanted visible cursor is always moved.
  picture.cursorVisible = true;
  picture.cursorColumn = picture.cursorRow = 0;
}

bool PictureDiffers(const Picture& shown, const Picture& want) {
  if (shown.columns != want.columns || shown.rows != want.rows) return true;
  if (shown.cursorVisible != want.cursorVisible) return true;
  // Where a hidden cursor stands makes no difference on the screen.
  if (want.cursorVisible &&
      (shown.cursorColumn != want.cursorColumn || shown.cursorRow != want.cursorRow))
    return true;
  for (int row = 0; row < want.rows; ++row) {
    if (std::memcmp(shown.cells[row], want.cells[row], want.columns * sizeof(char32_t)) != 0)
      return true;
  }
  return false;
}

int EncodeUtf8(char32_t point, char* out) {
  // Surrogates and values past the last code point have no valid UTF-8 form.
  if ((point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) point = U'?';
  if (point < 0x80) {
    out[0] = static_cast<char>(point);
    return 1;
  }
  if (point < 0x800) {
    out[0] = static_cast<char>(0xC0 | (point >> 6));
    out[1] = static_cast<char>(0x80 | (point & 0x3F));
    return 2;
  }
  if (point < 0x10000) {
    // U+2588 becomes E2 96 88.
    out[0] = static_cast<char>(0xE0 | (point >> 12));
    out[1] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (point & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (point >> 18));
  out[1] = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (point & 0x3F));
  return 4;
}

std::size_t PictureFrame(Picture& shown, const Picture& want, const Capabilities& caps, char* out,
                         std::size_t room) {
  if (shown.columns != want.columns || shown.rows != want.rows)
    ForgetPicture(shown, want.columns, want.rows);
  // The rows may not use the reserve, so a frame full of changes still has space to place and show
  // the cursor.
  Bytes bytes{out, 0, room > kCursorReserve ? room - kCursorReserve : 0};
  if (!want.cursorVisible && shown.cursorVisible) {
    if (!Put(bytes, caps.hideCursor, std::strlen(caps.hideCursor))) return 0;
    shown.cursorVisible = false;
  }
  bool moved = false;
  for (int row = 0; row < want.rows; ++row) {
    bool lastRow = row == want.rows - 1;
    int end = lastRow && caps.wrapsAtOnce ? want.columns - 1 : want.columns;
    // Writing the bottom right cell would scroll a terminal that wraps at once, so it is left out.
    // Recording it as shown keeps PictureDiffers from reporting it again and again.
    if (end < want.columns) shown.cells[row][end] = want.cells[row][end];  // as shown as it can be
    char rowBytes[kRowBytes];
    Bytes rowOut{rowBytes, 0, sizeof rowBytes};
    PutRowChanges(rowOut, shown.cells[row], want.cells[row], end, row + 1, caps);
    if (rowOut.length == 0) continue;
    // The row is built aside first, so it goes in whole or not at all; shown is updated only once
    // it is in.
    if (!Put(bytes, rowBytes, rowOut.length)) break;
    std::memcpy(shown.cells[row], want.cells[row], end * sizeof(char32_t));
    moved = true;
  }
  bytes.room = room;
  if (want.cursorVisible) {
    // Writing rows moves the terminal's cursor, so it has to be put back even when the wanted
    // position is unchanged.
    if (moved || shown.cursorColumn != want.cursorColumn || shown.cursorRow != want.cursorRow) {
      PutMove(bytes, caps, want.cursorColumn, want.cursorRow);
      shown.cursorColumn = want.cursorColumn;
      shown.cursorRow = want.cursorRow;
    }
    if (!shown.cursorVisible) {
      Put(bytes, caps.showCursor, std::strlen(caps.showCursor));
      shown.cursorVisible = true;
    }
  }
  return bytes.length;
}
