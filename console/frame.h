// Frames: the bytes that take a terminal from what it shows to the screen
// model. A pure function of what the terminal shows, the model and the
// terminal's capabilities; it touches no I/O, so the rule of what is sent
// is tested by tables of exact bytes and the terminal back end only writes.
//
// The changes go by the frame engine's rules (frame_engine.h: stretches,
// the cursor's moves and shape, the last cell). The window is cleared first
// only when clearing and painting the model costs fewer bytes than the
// changes.
#pragma once

#include <cstddef>

#include "console/screen.h"
#include "console/stretch.h"
#include "console/terminfo.h"

// The cursor's shape back to the terminal's default (DECSCUSR 0), sent
// wherever the cursor is shown again and at every ending.
constexpr char kCursorShapeReset[] = "\x1b[0 q";

// What the terminal shows, as far as the bytes made went out.
struct Shown {
  Screen screen;  // a cell '\0' is not known; cursorVisible as shown
  int column;     // the terminal's cursor, 0 when not known; past the last
  int row;        // column after writing there (the wrap waits)
};

// Bytes to send. Room for the largest frame and what goes with it.
struct Bytes {
  char data[1 << 17];  // a whole picture of the largest window in braille
  std::size_t length;
};

// Appends `length` bytes, or nothing when they do not fit.
void Append(Bytes& out, const char* bytes, std::size_t length);
void Append(Bytes& out, const char* text);

// Appends the bytes that make the terminal show `model`, cursor and its
// visibility too, and makes `shown` what the terminal shows after them.
void MakeFrame(Shown& shown, const Screen& model, const Capabilities& caps, Bytes& out);

// True when the terminal shows the model: every cell, and the cursor where
// the model has it when it is visible.
bool ModelShown(const Shown& shown, const Screen& model);

// Appends a move of the cursor to (column, row), nothing where it is there.
void AppendMove(Shown& shown, const Capabilities& caps, int column, int row, Bytes& out);

// Appends the hiding of the cursor.
void AppendHide(Shown& shown, const Capabilities& caps, Bytes& out);

// Appends the clear; every cell is then known blank, the cursor at (1,1).
void AppendClear(Shown& shown, const Capabilities& caps, Bytes& out);
