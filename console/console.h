// The console the program draws on and reads keys from. One implementation
// drives a POSIX terminal (terminal.cpp); tests link a fake (fake_console.cpp).
// Positions are 1-based (column, row); the screens use rows 1 to 24 and stay
// within 80 columns.
#pragma once

#include <cstddef>

constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;
// Room for a line of at most 79 characters with its line end, and the NUL.
constexpr std::size_t kLineBufferSize = 80;

// Blanks the window; the cursor goes to (1,1).
void ClearScreen();

// Moves the cursor; a position outside the window is ignored.
void MoveTo(int column, int row);

// printf-style output at the cursor, in order with everything else shown;
// "\n" moves to column 1 of the next row, scrolling on the last row.
void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Waits for one key press, no echo. Enter is 13, Escape 27; a key without a
// character gives 0, and the next call gives its second code at once. When the
// keyboard input has ended for good, the program ends (the console is closed,
// nothing is saved, exit status 0).
int GetKey();

// GetKey, then shows the character at the cursor and moves one column right.
int GetKeyEcho();

// True exactly when GetKey would not wait (a pending second code counts).
// Never waits, consumes nothing.
bool KeyPressed();

// Reads one line with the console's own echo and editing into an 80-byte
// buffer: at most 79 characters with the line end ("\n"), NUL-terminated; the
// rest of a longer line comes with the next call. Keys typed ahead become part
// of the line. Returns false, buffer untouched, at end of input with nothing
// read.
bool ReadLine(char* buffer);

// Hides the text cursor (and the mouse pointer, where there is one).
void HideTextCursor();

// Shows the text cursor at its normal shape.
void ShowTextCursor();

// Takes the whole window for the program and leaves it blank.
void MaximizeConsole();

// Gives the window back exactly as the program found it.
void CloseConsole();
