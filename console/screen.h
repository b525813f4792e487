// A model of the program's text screen: the 80x24 cells it draws on, where
// the cursor is and whether it shows. The console core writes into it; the
// terminal shows it (in a larger window at the top left); the fake console
// is one for tests. It behaves as an 80x24 terminal does, whatever the size
// of the window it is shown in.
#pragma once

#include <cstddef>

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 24;

struct Screen {
  char cells[kScreenRows][kScreenColumns];  // row-major, 0-based
  int column;  // cursor, 1-based; kScreenColumns + 1 after writing the last column
  int row;
  bool cursorVisible;
};

// All cells blank, cursor to (1,1).
void ScreenClear(Screen& screen);

// Moves the cursor; false (and the cursor stays) outside the screen.
bool ScreenMoveTo(Screen& screen, int column, int row);

// Writes text at the cursor as a terminal shows it: "\n" goes to column 1 of
// the next row, scrolling on row 24; "\r" to column 1; "\b" one column left
// (not past column 1; from past the last column, back onto it); text past
// column 80 wraps to the next row (the cursor waits past the last column
// until the next character comes).
void ScreenPut(Screen& screen, const char* text, std::size_t length);

// Erases the character before the cursor, on the row above when the cursor
// is at column 1 (text that wrapped), and puts the cursor there; at (1,1)
// nothing happens.
void ScreenEraseBack(Screen& screen);
