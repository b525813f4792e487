// The escape sequences of the terminal named by TERM, from the terminfo
// database (the low-level terminfo library of ncurses): cursor addressing,
// clear, cursor visibility, the alternate screen, the attribute reset, the
// foreground colours and synchronised output.
// Where TERM is unset or not in the database, the VT100/xterm sequences that
// every terminal in use speaks. A terminal that cannot address the cursor
// (TERM=dumb, a hardcopy) has none: the console cannot run there.
//
// Padding ("$<5>") is left out: it is for real terminals at slow speeds with
// no flow control, and the console never sends faster than a frame.
#pragma once

#include <cstddef>

constexpr std::size_t kCapabilityLength = 64;
// The colours a cell may have: the terminal's default, then red, green,
// yellow, blue, magenta and cyan, numbered as the ANSI colours are.
constexpr int kCellColours = 7;

struct Capabilities {
  char cursorAddress[kCapabilityLength];  // cup, for tiparm; "" for the ANSI form
  char clear[kCapabilityLength];          // blank the window, cursor to (1,1)
  char hideCursor[kCapabilityLength];     // "" where the terminal cannot
  char showCursor[kCapabilityLength];
  char enterScreen[kCapabilityLength];  // the alternate screen; "" where there is none
  char leaveScreen[kCapabilityLength];
  char resetAttributes[kCapabilityLength];
  bool wrapsAtOnce;  // automatic margins without the deferred wrap: the last
                     // cell of the last row must not be written
  // Where the terminal has at least 8 colours and NO_COLOR is unset or
  // empty: the foreground of each cell colour (setaf), [0] the default
  // again (op, or sgr0 where there is none). Otherwise all "".
  bool hasColour;
  char colour[kCellColours][kCapabilityLength];
  // Synchronised output from the entry's Sync (an extended capability):
  // the update begun and ended; "" where the entry has none.
  char beginSync[kCapabilityLength];
  char endSync[kCapabilityLength];
  // A DEC private mode may be asked about (DECRQM): the entry is in the
  // database and is not the Linux console's, which would print the query.
  bool asksModes;
};

// Fills `caps` for TERM. False when the terminal cannot address the cursor,
// with one line saying so in `problem` (no line end).
bool LoadCapabilities(Capabilities& caps, char* problem, std::size_t size);

// The sequence that moves the cursor to (column, row), 1-based, into `out`;
// returns its length.
std::size_t CursorMove(const Capabilities& caps, int column, int row, char* out, std::size_t size);
