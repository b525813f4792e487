// The frame engine: the bytes that take a terminal from what it shows to a
// framebuffer of any size, for the console's 80x24 model (frame.h) and the
// live view's picture of the whole window (scope/picture.h) alike. A pure
// function of the two framebuffers and the terminal's sequences: no I/O.
//
// The rules, once for both:
// - The cursor is hidden first when it is to be hidden.
// - Each row's changes go as stretches (stretch.h), each after a cursor
//   move, left out where the cursor already stands there: the engine knows
//   where writing left it (past the last column it waits there, on a
//   terminal with the deferred wrap; it is not known on one without).
// - The last cell of the last row is never written on a terminal that would
//   scroll on writing it (automatic margins without the deferred wrap).
// - A cell's colour goes before it where it differs from the one set, only
//   where the terminal has colours (Capabilities::hasColour); the frame
//   leaves the terminal at its default colour.
// - Whole rows go as far as they fit the frame's budget (the first row with
//   changes whatever the budget, where it fits the room), from the top. A
//   frame that cannot hold them all takes the rows with small changes first
//   (a title, a figure, a key's effect), then the others from the row where
//   the last such frame stopped, at least one of them, so none waits for
//   ever; the rest waits for the next frame.
// - Last the cursor, when visible: moved to its place and shown, its shape
//   reset to the terminal's default.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/terminfo.h"

constexpr int kMaxFrameColumns = 320;  // a larger window shows this much of a picture
constexpr int kMaxFrameRows = 120;

// A framebuffer's cells: one byte a cell written as it is (the console's
// model, `bytes`), or one code point a cell written in UTF-8 (`points`),
// each with a colour (an index into Capabilities::colour; null: all the
// default). Row r's first cell is at r * stride.
struct CellGrid {
  int columns;
  int rows;
  int stride;
  const char* bytes;
  const char32_t* points;
  const uint8_t* colours;
};

// What the terminal shows, as the engine keeps it: the same layout, written
// as frames go.
struct ShownGrid {
  int columns;
  int rows;
  int stride;
  char* bytes;
  char32_t* points;
  uint8_t* colours;
};

struct FrameCursor {
  bool visible;
  int column;  // 1-based; 0: not known; columns + 1: past the last column (the wrap waits)
  int row;
};

// Appends to out[0, room) the bytes that bring a terminal showing `shown`
// (its cursor `shownCursor`) towards `want` (`wantCursor`), by the rules
// above, within `budget` bytes (at most `room`); `shown` and `shownCursor`
// become what it shows after them, and `nextRow` where the next frame cut
// short starts (0 at first). The grids are of one size. Returns the length.
std::size_t NewFrame(const ShownGrid& shown, FrameCursor& shownCursor, const CellGrid& want,
                     const FrameCursor& wantCursor, const Capabilities& caps, char* out,
                     std::size_t room, std::size_t budget, int& nextRow);

// The UTF-8 bytes of one code point into out (4 bytes of room); returns
// their count. A code point that UTF-8 cannot carry gives '?'.
int EncodeUtf8(char32_t point, char* out);
