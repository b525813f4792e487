// The signal side of the terminal console: handlers that give the terminal
// back on every way out (every signal whose default action ends the process:
// interrupt, termination, hang-up, quit, the faults, the user, timer and
// limit signals, the real-time ones) and on a stop, and the flags they leave
// for the console's own calls, which do the repaint work after a resume or a
// window resize. A handler never waits on the terminal.
#pragma once

#include <poll.h>
#include <termios.h>

#include <cstddef>
#include <ctime>

// Installs the handlers. `saved` (null when input is not a terminal) is the
// state to set again and `restore` the bytes to write first; both are
// copied now, so a handler only calls write and tcsetattr. A handler writes
// the bytes through a descriptor of its own that never waits, dropping what
// the output does not take at once, and sets the state at once. Resize and
// resume signals are held back except inside WaitInput.
void TakeSignals(const termios* saved, const char* restore, std::size_t length);

// Tells the handlers whether the terminal is the program's now (raw mode,
// alternate screen), so that they must give it back.
void SetTerminalTaken(bool taken);

// Gives the terminal back (restore bytes, then the saved state after the
// output drains) and puts back the signal handling found by TakeSignals.
void GiveBackTerminal();

// True once after the program was stopped and continued.
bool TakeResumed();

// True when the program was continued and TakeResumed has not been called
// since: output still collected from before the stop is not worth writing.
bool ResumePending();

// True once after the window size changed.
bool TakeResized();

// poll on one descriptor (timeout null: no limit), letting the resize and
// resume signals in while it waits; 0 on time-out or interruption.
int WaitInput(pollfd& descriptor, const timespec* timeout);
