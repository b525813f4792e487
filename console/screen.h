// A model of the 80x24 text screen: what each cell shows and where the
// cursor is. The terminal console keeps one to repaint the window after a
// suspend or a resize; the fake console is one for tests.
#pragma once

#include <cstddef>

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 24;

struct Screen {
  char cells[kScreenRows][kScreenColumns];  // row-major, 0-based
  int column;                               // cursor, 1-based
  int row;
  int windowColumns;  // the window's current size: positions beyond it are ignored
  int windowRows;
  bool cursorVisible;
};

// Sets the window size (clipped to the model's 80x24); the cells stay.
void ScreenResize(Screen& screen, int columns, int rows);

// All cells blank, cursor to (1,1).
void ScreenClear(Screen& screen);

// Moves the cursor; false (and the cursor stays) outside the window.
bool ScreenMoveTo(Screen& screen, int column, int row);

// Writes text at the cursor as a terminal shows it: "\n" goes to column 1 of
// the next row, scrolling on the last row; "\r" to column 1; "\b" one column
// left (not past column 1); text past the last column wraps to the next row.
void ScreenPut(Screen& screen, const char* text, std::size_t length);
