// A model of the text screen: what each cell of the window's top-left 80x24
// shows (all the program draws on), and where the cursor is, anywhere in the
// window. The terminal console keeps one to repaint the window after a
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

// The columns and rows of the window that the model keeps.
inline int ModelColumns(const Screen& screen) {
  return screen.windowColumns < kScreenColumns ? screen.windowColumns : kScreenColumns;
}
inline int ModelRows(const Screen& screen) {
  return screen.windowRows < kScreenRows ? screen.windowRows : kScreenRows;
}

// Sets the window size (at least 1x1); the cells stay.
void ScreenResize(Screen& screen, int columns, int rows);

// All cells blank, cursor to (1,1).
void ScreenClear(Screen& screen);

// Moves the cursor; false (and the cursor stays) outside the window.
bool ScreenMoveTo(Screen& screen, int column, int row);

// Writes text at the cursor as a terminal shows it: "\n" goes to column 1 of
// the next row, scrolling on the window's last row; "\r" to column 1; "\b"
// one column left (not past column 1); text past the window's last column
// wraps to the next row. Cells outside the model are not kept.
void ScreenPut(Screen& screen, const char* text, std::size_t length);
