/*
 * Applies text and cursor moves to the cell array, with line ends and wraps sharing one step that
 * scrolls at the bottom. Cursor positions count from 1 and cells from 0, hence the subtractions.
 */
#include "console/screen.h"

#include <cstring>

// Leaves `cursorVisible` as it was.
void ScreenClear(Screen& screen) {
  std::memset(screen.cells, ' ', sizeof screen.cells);
  screen.column = 1;
  screen.row = 1;
}

bool ScreenMoveTo(Screen& screen, int column, int row) {
  // Column 81 is refused here, although writing can leave the cursor there.
  if (column < 1 || row < 1 || column > kScreenColumns || row > kScreenRows) return false;
  screen.column = column;
  screen.row = row;
  return true;
}

static void NextRow(Screen& screen) {
  screen.column = 1;
  if (screen.row < kScreenRows) {
    ++screen.row;
    return;
  }
  int last = kScreenRows - 1;
  // Source and destination overlap, so memcpy would not do.
  std::memmove(screen.cells[0], screen.cells[1], sizeof screen.cells[0] * last);
  std::memset(screen.cells[last], ' ', sizeof screen.cells[last]);
}

void ScreenPut(Screen& screen, const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (c == '\n') {
      NextRow(screen);
    } else if (c == '\r') {
      screen.column = 1;
    } else if (c == '\b') {
      if (screen.column > 1) --screen.column;
    } else {
      // Must come before the store: column 81 would index the next row's first cell.
      if (screen.column > kScreenColumns) NextRow(screen);
      screen.cells[screen.row - 1][screen.column - 1] = c;
      ++screen.column;
    }
  }
}

void ScreenEraseBack(Screen& screen) {
  if (screen.column > 1) {
    --screen.column;
  } else if (screen.row > 1) {
    --screen.row;
    screen.column = kScreenColumns;
  } else {
    return;
  }
  screen.cells[screen.row - 1][screen.column - 1] = ' ';
}
