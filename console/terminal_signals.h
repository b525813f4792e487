// The signal side of the terminal console: handlers that give the terminal
// back on every way out (every signal whose default action ends the process:
// interrupt, termination, hang-up, quit, the faults, the user, timer and
// limit signals, the real-time ones) and on a stop, and the flags they leave
// for the console's own calls, which do the repaint work after a resume or a
// window resize. Giving the terminal back never waits on its output: what it
// has not taken is dropped, and only the restore bytes go. It waits for the
// answers to status requests still due as long as the console says this
// terminal's round trip makes them take (at most 3 s), so that they do not
// reach the shell.
#pragma once

#include <poll.h>
#include <termios.h>

#include <cstddef>
#include <ctime>

#include "console/frame_window.h"
#include "console/terminfo.h"

// The most bytes a console's restore takes (InstallSignalHandlers).
constexpr std::size_t kRestoreRoom = 6 * kCapabilityLength;

// Installs the handlers. `saved` (null when input is not a terminal) is the
// state to set again and `restore` the bytes to write first; both are
// copied now, so a handler only calls write and tcsetattr. A handler writes
// the bytes through a descriptor of its own that never waits, dropping what
// the output does not take at once, and sets the state at once. Resize and
// resume signals are held back except inside WaitInput. `requests` is the
// console's window of status requests (ESC [ 5 n) in flight, the one count
// of them: before giving the terminal back a handler reads that many
// answers (ESC [ 0 n, as DecodeKey tells them) from the input, or gives up
// on them at the time SetLastRequest gave; after a resume the console
// expects none of them (it gives them up). A last request that has not left
// (see CountWritten) is not waited for. The console counts a request in the
// window before its bytes go out.
void InstallSignalHandlers(const termios* saved, const char* restore, std::size_t length,
                           const FrameWindow* requests);

// From now on the restore ends with `end` (at most kCapabilityLength
// bytes), the end of a synchronised update: a frame cut short at an ending
// leaves its update open, and the terminal would hold its display. Called
// before the first update begins; later calls change nothing until the
// handlers are installed again. Costs no system call.
void EndUpdateWithRestore(const char* end);

// Tells the handlers whether the terminal is the program's now (raw mode,
// alternate screen), so that they must give it back.
void SetTerminalTaken(bool taken);

// Adds `count` to the bytes the console's writes to the output took.
void CountWritten(long long count);
long long WrittenBytes();

// The last status request ends at byte `end` of all the console writes
// (WrittenBytes counting); its answer is given up at `answerBefore`
// (monotonic nanoseconds).
void SetLastRequest(long long end, long long answerBefore);

// The file open on `fd` opened again through /proc/self/fd, a file of its
// own with O_NONBLOCK (the shell's stays blocking), O_NOCTTY and O_CLOEXEC;
// -1 when it cannot be. `mode` is O_RDONLY or O_WRONLY.
int OpenAgainNonBlocking(int fd, int mode);

// Gives the terminal back as a handler does (what the output has not taken
// dropped, the restore bytes, the answers due read, the saved state) and
// puts back the signal handling found by InstallSignalHandlers.
void GiveBackTerminal();

// True once after the program was stopped and continued.
bool TestAndClearResumed();

// True when the program was continued and TestAndClearResumed has not been called
// since: output still collected from before the stop is not worth writing.
bool ResumePending();

// True once after the window size changed.
bool TestAndClearResized();

// poll on one descriptor (timeout null: no limit), letting the resize and
// resume signals in while it waits; 0 on time-out or interruption.
int WaitInput(pollfd& descriptor, const timespec* timeout);
