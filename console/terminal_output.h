// Writing to the terminal: output never blocks the program. Standard
// output's terminal is opened a second time with O_NONBLOCK (a file of its
// own, so the shell's stays blocking); bytes the terminal has not taken
// wait in `pending`, and no frame is made until they are gone, so the next
// one carries the newest state. Every byte a write takes is counted for the
// signal side (CountWritten), which reads the answers to the requests among
// them when a signal gives the terminal back.
#pragma once

#include <cstddef>

#include "console/frame.h"

struct Output {
  int fd;
  bool reopened;    // fd is the terminal opened again, non-blocking
  bool toTerminal;  // standard output is a terminal
  Bytes pending;
  std::size_t sent;  // of pending
  bool closing;      // writes may fail now without ending the program
  bool dead;         // a write failed: the terminal is gone
};

// Writes what the terminal takes now, looping on partial writes; true when
// everything is out. A failed write marks the terminal gone (dead) and
// drops what waits; after a stop and resume nothing more goes (the repaint
// that follows shows it all).
bool Send(Output& out);

// True while bytes of `pending` wait for the terminal to take them.
bool Sending(const Output& out);

// True when the kernel's output queue holds nothing (a pseudo-terminal's
// never does).
bool QueueDrained(const Output& out);

// Waits until everything is out or `limit` (monotonic ns), at the close.
void SendAll(Output& out, long long limit);

// The terminal on `fd` opened again, non-blocking; `fd` itself where it is
// no terminal or cannot be opened. A read then never waits, even when a
// stop and resume came between the poll and the read and the terminal is in
// line mode until the console takes it again; a write never waits for a
// slow terminal.
int OpenNonBlocking(int fd, int mode, bool& reopened);
