// A program run in a pseudo-terminal (testing/pty_child.h), its output
// rendered by a terminal emulator (libvterm), so that tests, benchmarks and
// soak runs read the screen cell by cell as a user's terminal shows it.
// Positions are 1-based (column, row), as on the program's own screens.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/pty_child.h"
#include "testing/steady_clock.h"
#include "testing/temp_dir.h"  // ReadFileBytes, WriteFileBytes

struct VTerm;
struct VTermScreen;

// One program in its pty and the emulator showing its output. The emulator
// keeps a pointer to it: a started Term stays where it is (no copies).
struct Term {
  PtyChild child;
  int rows = 0;
  int columns = 0;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  bool cursorVisible = true;  // as last set by the program
  bool altScreen = false;     // the alternate screen is showing
  // The emulator's replies to terminal queries (a cursor position report,
  // say) go straight back to the program, or, when held, into `replies` for
  // the caller to send (a terminal behind a slow link).
  bool holdReplies = false;
  std::string replies;
  unsigned long long bytesRead = 0;
  unsigned long long bytesWritten = 0;
};

// The deadline that the Wait functions take by default.
constexpr Millis kDefaultDeadline{10000};

// Starts argv[0] (a path) in a new pty of the given size with TERM set to
// xterm-256color, its working directory `dir`, `env` ("NAME=value") in
// place of the variables of those names, the pty's line speed `speed`
// unless 0 (testing/pty_child.h). False (with a message on stderr)
// when the pty, the fork or the emulator cannot be set up; a failed exec
// shows as exit status 127. `t` is reset: it must not hold a running
// program (StopProgram first).
bool StartProgram(Term& t, const std::vector<std::string>& argv, const std::string& dir,
                  int rows = 24, int columns = 80, const std::vector<std::string>& env = {},
                  speed_t speed = 0);

// Kills the child if it still runs, reaps it and frees the pty and emulator.
// Safe to call twice and on a Term never started.
void StopProgram(Term& t);

// Writes all of `bytes` to the program's keyboard (the pty master).
bool WriteKeys(Term& t, std::string_view bytes);

// Reads what the program has written, feeding the emulator, for at most
// `wait`; returns once a read finds nothing more after some output or the
// wait is over. Returns the number of bytes taken. Answers the emulator's
// replies to terminal queries.
size_t Pump(Term& t, Millis wait);

// Keeps taking output for `duration`, whatever comes: for checking that
// something does not happen within a time.
void PumpFor(Term& t, Millis duration);

// Pumps until `done` holds (checked after every piece of output) or the
// deadline passes; returns whether it held.
bool WaitFor(Term& t, const std::function<bool(const Term&)>& done,
             Millis deadline = kDefaultDeadline);

// Waits until `text` stands at (column, row).
bool WaitForText(Term& t, int column, int row, std::string_view text,
                 Millis deadline = kDefaultDeadline);

// Waits until `text` stands anywhere on the screen.
bool WaitForTextAnywhere(Term& t, std::string_view text, Millis deadline = kDefaultDeadline);

// Waits until the program has written nothing for `quiet`; false when it was
// still writing at the deadline.
bool WaitQuiet(Term& t, Millis quiet, Millis deadline = kDefaultDeadline);

// Waits until the screen differs from `before` (a ScreenText).
bool WaitForChange(Term& t, const std::string& before, Millis deadline = kDefaultDeadline);

// Writes a lone Escape, then keeps taking output for `settle` (longer than
// the program's Escape wait of about 50 ms), so the next key cannot join it
// into a sequence. Callers that expect a change then wait for it.
bool WriteEscape(Term& t, Millis settle = Millis{150});

// The character at (column, row), as UTF-8; a blank cell gives " ".
std::string CellText(const Term& t, int column, int row);

// `length` cells from (column, row) on, blanks included.
std::string TextAt(const Term& t, int column, int row, int length);

// The whole row, trailing blanks included (`columns` cells).
std::string RowText(const Term& t, int row);

// Every row joined with "\n", for comparison.
std::string ScreenText(const Term& t);

// The screen with row numbers and the cursor, for failure messages.
std::string ScreenDump(const Term& t);

// The cursor's column and row.
int CursorColumn(const Term& t);
int CursorRow(const Term& t);

// Reaps the child if it has ended; returns whether it has.
bool CheckExited(Term& t);

// Pumps until the child has ended and its output is all in, or the deadline.
bool WaitExit(Term& t, Millis deadline = kDefaultDeadline);

// The exit status of a child that exited normally, or -1 (running, signalled).
int ExitStatus(const Term& t);

// The signal that ended the child, or 0 (running, exited normally).
int EndingSignal(const Term& t);

// The terminal's line discipline is in its usual line mode: ICANON, ECHO
// and ISIG set, as a shell expects it after a program has ended.
bool LineModeOn(const Term& t);

// Changes the window size, as a user resizing the terminal window: the
// emulator takes the new size and the child gets SIGWINCH.
bool Resize(Term& t, int rows, int columns);

// Feeds bytes to the emulator as if the program had written them: the
// terminal's own doing (a clear by the user, say), unknown to the program.
void FeedEmulator(Term& t, std::string_view bytes);

// Closes the pty's master side, as a terminal window closed or an SSH link
// dropped: the child's terminal is gone.
void HangUp(Term& t);

// Sends a signal to the child.
bool SendSignal(Term& t, int signal);

// Memory use of the running child from /proc.
MemoryUse ReadMemoryUse(const Term& t);
