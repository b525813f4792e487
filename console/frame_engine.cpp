#include "console/frame_engine.h"

#include <cstring>

#include "console/frame.h"
#include "console/stretch.h"

namespace {

constexpr std::size_t kCursorReserve = 96;  // room kept for the cursor's sequences
// A row's bytes at most: every cell four bytes of UTF-8 after a colour of
// its own, and the moves.
constexpr std::size_t kRowBytes = kMaxFrameColumns * (4 + kCapabilityLength) + 4096;

// A cell as the engine compares it: its character and its colour.
using CellKey = uint64_t;

struct Out {
  char* data;
  std::size_t length;
  std::size_t room;
};

bool Put(Out& out, const char* data, std::size_t length) {
  if (out.length + length > out.room) return false;
  std::memcpy(out.data + out.length, data, length);
  out.length += length;
  return true;
}

bool Put(Out& out, const char* text) {
  return Put(out, text, std::strlen(text));
}

// Where the terminal's cursor is and which colour is set, as the bytes go.
struct Pen {
  FrameCursor cursor;
  uint8_t colour;
};

bool PutMove(Out& out, Pen& pen, const Capabilities& caps, int column, int row) {
  if (pen.cursor.column == column && pen.cursor.row == row) return true;
  char move[kCapabilityLength];
  if (!Put(out, move, CursorMove(caps, column, row, move, sizeof move))) return false;
  pen.cursor.column = column;
  pen.cursor.row = row;
  return true;
}

uint8_t ColourOf(const CellGrid& grid, const Capabilities& caps, int at) {
  return grid.colours && caps.hasColour ? grid.colours[at] : 0;
}

CellKey KeyOf(const CellGrid& grid, const Capabilities& caps, int at) {
  CellKey character = grid.bytes ? static_cast<unsigned char>(grid.bytes[at]) : grid.points[at];
  return character | static_cast<CellKey>(ColourOf(grid, caps, at)) << 32;
}

CellGrid Reading(const ShownGrid& g) {
  return CellGrid{g.columns, g.rows, g.stride, g.bytes, g.points, g.colours};
}

// One cell of `want`, its colour first where it differs from the pen's.
bool PutCell(Out& out, Pen& pen, const CellGrid& want, const Capabilities& caps, int at) {
  uint8_t colour = ColourOf(want, caps, at);
  if (colour != pen.colour && colour < kCellColours) {
    if (!Put(out, caps.colour[colour])) return false;
    pen.colour = colour;
  }
  if (want.bytes) return Put(out, want.bytes + at, 1);
  char utf8[4];
  return Put(out, utf8, EncodeUtf8(want.points[at], utf8));
}

// The pen's default colour again, where it holds another.
bool PutDefaultColour(Out& out, Pen& pen, const Capabilities& caps) {
  if (pen.colour == 0) return true;
  if (!Put(out, caps.colour[0])) return false;
  pen.colour = 0;
  return true;
}

// After writing up to `column` on `row`: where the terminal's cursor is.
void WroteUpTo(Pen& pen, const Capabilities& caps, int columns, int column, int row) {
  bool waits = column == columns && !caps.wrapsAtOnce;
  pen.cursor.column = column < columns || waits ? column + 1 : 0;
  pen.cursor.row = row;
}

void CopyCells(const ShownGrid& shown, const CellGrid& want, int at, int count) {
  if (want.bytes) std::memcpy(shown.bytes + at, want.bytes + at, count);
  if (want.points) std::memcpy(shown.points + at, want.points + at, count * sizeof(char32_t));
  if (shown.colours) {
    for (int i = at; i < at + count; ++i) shown.colours[i] = want.colours ? want.colours[i] : 0;
  }
}

// The changes of row `row` (0-based) into `out`, the pen moving with them;
// false when they do not fit.
bool PutRowChanges(Out& out, Pen& pen, const CellGrid& have, const CellGrid& want,
                   const Capabilities& caps, int row, int end) {
  CellKey haveKeys[kMaxFrameColumns], wantKeys[kMaxFrameColumns];
  int first = row * want.stride;
  for (int i = 0; i < end; ++i) {
    haveKeys[i] = KeyOf(have, caps, first + i);
    wantKeys[i] = KeyOf(want, caps, first + i);
  }
  int column = 0;
  while (column < end) {
    if (wantKeys[column] == haveKeys[column]) {
      ++column;
      continue;
    }
    int last = StretchEnd(haveKeys, wantKeys, column, end);
    if (!PutMove(out, pen, caps, column + 1, row + 1)) return false;
    for (int i = column; i <= last; ++i) {
      if (!PutCell(out, pen, want, caps, first + i)) return false;
    }
    WroteUpTo(pen, caps, want.columns, last + 1, row + 1);
    column = last + 1;
  }
  return true;
}

// A row's changes at most this long count as small: a figure, a title, a
// key's effect; in a frame cut short they go before the rest.
constexpr std::size_t kSmallRowBytes = 100;

// The cells of a row that may be written: all but the last of the last row
// on a terminal that would scroll on writing it.
int RowEnd(const CellGrid& want, const Capabilities& caps, int row) {
  return row == want.rows - 1 && caps.wrapsAtOnce ? want.columns - 1 : want.columns;
}

// The rows of a frame as they are chosen: the bytes so far and the pen
// after them, within the budget.
struct Rows {
  Out out;
  Pen pen;
  CellGrid have;
  const CellGrid& want;
  const Capabilities& caps;
  std::size_t budget;
  bool any;                   // a row is in the frame
  bool taken[kMaxFrameRows];  // the rows in the frame
};

enum class Fit { kEmpty, kTaken, kOver };

// Row `row`'s changes into the frame when they fit (the first row whatever
// the budget, when it fits the room), or only when they are at most `most`
// bytes.
Fit PutRow(Rows& r, int row, std::size_t most = kRowBytes) {
  char bytes[kRowBytes];
  Out rowOut{bytes, 0, sizeof bytes};
  Pen rowPen = r.pen;
  if (!PutRowChanges(rowOut, rowPen, r.have, r.want, r.caps, row, RowEnd(r.want, r.caps, row)) ||
      !PutDefaultColour(rowOut, rowPen, r.caps))
    return Fit::kOver;
  if (rowOut.length == 0) return Fit::kEmpty;
  if (rowOut.length > most) return Fit::kOver;
  if (r.any && r.out.length + rowOut.length + kCursorReserve > r.budget) return Fit::kOver;
  if (!Put(r.out, bytes, rowOut.length)) return Fit::kOver;
  r.any = true;
  r.pen = rowPen;
  r.taken[row] = true;
  return Fit::kTaken;
}

// Every row from the top; false when one did not fit.
bool PutTopDown(Rows& r) {
  for (int row = 0; row < r.want.rows; ++row) {
    if (PutRow(r, row) == Fit::kOver) return false;
  }
  return true;
}

// The rows whose changes are small, from the top, as far as they fit.
void PutSmallRows(Rows& r) {
  for (int row = 0; row < r.want.rows; ++row) PutRow(r, row, kSmallRowBytes);
}

// The other rows from `first` round to it, as far as they fit (the first of
// them whatever the budget, so the turn always moves on); returns the row
// where the next frame cut short starts.
int PutRowsFrom(Rows& r, int first) {
  if (first < 0 || first >= r.want.rows) first = 0;
  r.any = false;
  for (int i = 0; i < r.want.rows; ++i) {
    int row = (first + i) % r.want.rows;
    if (!r.taken[row] && PutRow(r, row) == Fit::kOver) return row;
  }
  return first;
}

// The cursor to its place. Past the last column it is reached by writing
// the last column's cell again; a terminal that would wrap at once shows it
// on the last column.
void PutCursor(Out& out, Pen& pen, const CellGrid& want, const FrameCursor& cursor,
               const Capabilities& caps) {
  if (cursor.column <= want.columns) {
    PutMove(out, pen, caps, cursor.column, cursor.row);
  } else if (pen.cursor.column != cursor.column || pen.cursor.row != cursor.row) {
    PutMove(out, pen, caps, want.columns, cursor.row);
    if (!caps.wrapsAtOnce) {
      PutCell(out, pen, want, caps, (cursor.row - 1) * want.stride + want.columns - 1);
      PutDefaultColour(out, pen, caps);
    }
    pen.cursor.column = cursor.column;
  }
  if (!pen.cursor.visible) {
    Put(out, caps.showCursor);
    Put(out, kCursorShapeReset);
    pen.cursor.visible = true;
  }
}

}  // namespace

std::size_t NewFrame(const ShownGrid& shown, FrameCursor& shownCursor, const CellGrid& want,
                     const FrameCursor& wantCursor, const Capabilities& caps, char* data,
                     std::size_t room, std::size_t budget, int& nextRow) {
  Out out{data, 0, room > kCursorReserve ? room - kCursorReserve : 0};
  Pen pen{shownCursor, 0};
  if (!wantCursor.visible && pen.cursor.visible) {
    if (!Put(out, caps.hideCursor)) return 0;
    pen.cursor.visible = false;
  }
  int lastRow = want.rows - 1;
  if (caps.wrapsAtOnce && want.rows > 0)  // the cell never written, as shown as it can be
    CopyCells(shown, want, lastRow * want.stride + want.columns - 1, 1);
  Rows rows{out, pen, Reading(shown), want, caps, budget < room ? budget : room, false, {}};
  if (!PutTopDown(rows)) {
    // Cut short: small changes first, then the rest from where the last
    // frame cut short stopped, so that no row waits for ever.
    rows.out.length = out.length;
    rows.pen = pen;
    rows.any = false;
    std::memset(rows.taken, 0, sizeof rows.taken);
    PutSmallRows(rows);
    nextRow = PutRowsFrom(rows, nextRow);
  }
  for (int row = 0; row < want.rows; ++row) {
    if (rows.taken[row]) CopyCells(shown, want, row * want.stride, RowEnd(want, caps, row));
  }
  out = rows.out;
  out.room = room;
  if (wantCursor.visible) PutCursor(out, rows.pen, want, wantCursor, caps);
  shownCursor = rows.pen.cursor;
  return out.length;
}

int EncodeUtf8(char32_t point, char* out) {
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
