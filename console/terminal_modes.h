// The terminal's modes: what it was found in and is given back, the raw
// mode the console reads keys in, its alternate screen, the speed its line
// declares, and the bytes that give the window back at every ending.
#pragma once

#include <termios.h>

#include "console/frame.h"
#include "console/frame_window.h"
#include "console/terminal_signals.h"
#include "console/terminfo.h"

// Whether the terminal draws a frame whole (synchronised output, DEC private
// mode 2026), as its terminfo entry or its answer to a query says.
enum class SyncedOutput { kNotKnown, kAsked, kYes, kNo };

struct Terminal {
  bool open;
  bool isTerminal;  // standard input is a terminal
  bool asks;        // status requests can be answered: both ends are the terminal
  termios found;    // its state at start, given back at the end
  termios raw;
  Capabilities caps;
  long long nsPerByte;  // a byte's time at the output's declared speed; 0: none declared
  int columns;
  int rows;
  SyncedOutput sync;
  char restore[kRestoreRoom];  // for CloseConsole and the signal handlers
};

// A byte's time (ns) at the line speed of `fd`, 11 bits a byte, for a
// speed below 38,400 baud; 0 for any other and for no terminal.
long long DeclaredNsPerByte(int fd);

// `modes` made raw: bytes as typed, no echo, no output processing, while
// Ctrl-C, Ctrl-\ and Ctrl-Z, flow control and a break keep their meaning;
// a read returns at one byte, all timing done by poll.
termios RawModes(termios modes);

// Raw mode and the alternate screen (its bytes into `out`); from now the
// handlers give them back.
void EnterRawModeAndScreen(const Terminal& term, Bytes& out);

// Makes the bytes that give the window back, for CloseConsole and the
// handlers, and installs the handlers with them. `requests` is the window
// of status requests in flight, whose answers the handlers read.
void PrepareRestore(Terminal& term, bool toTerminal, const FrameWindow* requests);
