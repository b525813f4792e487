// The console the program draws on and reads keys from: an 80x24 screen
// model (screen.h) that the shared core (console_core.cpp) writes and edits
// in, shown by one of two back ends chosen when linking: a POSIX terminal
// (terminal.cpp) or, for tests, a fake (fake_console.cpp). Positions are
// 1-based (column, row).
//
// Output goes into the model at once and never waits for the terminal. The
// terminal shows it in frames: while KeyPressed is called (readings run) at
// most about every 20 ms, a slow terminal getting fewer and newer ones; and
// exactly, at once, before GetKey, GetKeyEcho or ReadLine waits.
#pragma once

#include <cstddef>

// Key codes. A key with a character is its code; Backspace comes as either
// of two, as terminals send it.
constexpr int kKeyBackspace = 8;  // BS, Ctrl-H
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;
constexpr int kKeyBackspaceDel = 127;  // DEL: what most terminals send for Backspace

// The second codes of keys without a character (GetKey gives 0 first), as a
// PC keyboard numbers them.
constexpr int kKeyF1 = 59;  // F1 to F10 are 59 to 68
constexpr int kKeyF10 = 68;
constexpr int kKeyHome = 71;
constexpr int kKeyUp = 72;
constexpr int kKeyPageUp = 73;
constexpr int kKeyLeft = 75;
constexpr int kKeyRight = 77;
constexpr int kKeyEnd = 79;
constexpr int kKeyDown = 80;
constexpr int kKeyPageDown = 81;
constexpr int kKeyInsert = 82;
constexpr int kKeyDelete = 83;  // the Del key, not Backspace
constexpr int kKeyF11 = 133;
constexpr int kKeyF12 = 134;

// Room for a line of at most 79 characters with its line end, and the NUL.
constexpr std::size_t kLineBufferSize = 80;

// Blanks the window; the cursor goes to (1,1).
void ClearScreen();

// Moves the cursor; a position outside the 80x24 screen is ignored.
void MoveTo(int column, int row);

// printf-style output at the cursor, in order with everything else shown;
// "\n" moves to column 1 of the next row, scrolling on row 24; text past
// column 80 wraps to the next row.
void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Waits for one key press, no echo. Enter is 13, Escape 27; a key without a
// character gives 0, and the next call gives its second code at once. When the
// keyboard input has ended for good, the program ends (the console is closed,
// nothing is saved, exit status 0).
int GetKey();

// GetKey, then shows the character at the cursor and moves one column right.
int GetKeyEcho();

// True when GetKey would not wait (a pending second code counts); a key is
// seen within about 4 ms of its arrival. Consumes nothing, and never waits
// for a key: between readings it returns at once; in a loop that only draws
// the same again between tests (a prompt waiting for its key), it sleeps
// until a key or at most 4 ms, so the wait takes no CPU.
bool KeyPressed();

// Reads one line with the console's own echo and editing (Backspace erases
// the last character, across a wrapped row too) into an 80-byte buffer: at most 79 characters with
// the line end ("\n"), NUL-terminated; the rest of a longer line comes with the next call. Keys
// typed ahead become part of the line. Returns false, buffer untouched, at end of input with
// nothing read.
bool ReadLine(char* buffer);

// Hides the text cursor (and the mouse pointer, where there is one).
void HideTextCursor();

// Shows the text cursor at its normal shape.
void ShowTextCursor();

// Takes the whole window for the program and leaves it blank.
void MaximizeConsole();

// Gives the window back exactly as the program found it, at once, whatever
// the terminal still has to show. Where the screen could not be written,
// says "<program>: cannot write to standard output" on standard error and
// ends the program with status 1.
void CloseConsole();
