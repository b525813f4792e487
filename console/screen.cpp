#include "console/screen.h"

#include <cstring>

void ScreenResize(Screen& screen, int columns, int rows) {
  screen.windowColumns = columns < 1 ? 1 : columns;
  screen.windowRows = rows < 1 ? 1 : rows;
  if (screen.column > screen.windowColumns) screen.column = screen.windowColumns;
  if (screen.row > screen.windowRows) screen.row = screen.windowRows;
}

void ScreenClear(Screen& screen) {
  std::memset(screen.cells, ' ', sizeof screen.cells);
  screen.column = 1;
  screen.row = 1;
}

bool ScreenMoveTo(Screen& screen, int column, int row) {
  if (column < 1 || row < 1 || column > screen.windowColumns || row > screen.windowRows)
    return false;
  screen.column = column;
  screen.row = row;
  return true;
}

static void NextRow(Screen& screen) {
  screen.column = 1;
  if (screen.row < screen.windowRows) {
    ++screen.row;
    return;
  }
  // The window scrolls; what comes up into the model's last row from below
  // it (in a window taller than the model) is not known, and is blank.
  int last = ModelRows(screen) - 1;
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
      if (screen.column > screen.windowColumns) NextRow(screen);
      if (screen.column <= ModelColumns(screen) && screen.row <= ModelRows(screen))
        screen.cells[screen.row - 1][screen.column - 1] = c;
      ++screen.column;
    }
  }
}
