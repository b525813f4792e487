// A program, or a function, run as a child in its own pseudo-terminal, for
// the end-to-end tests, the terminal console's tests, the soak run and the
// whole-program measurement: started in a directory with a window size and
// an environment, given keys, read, resized, signalled, hung up and reaped.
// What reads its output (a terminal emulator, a byte scan, a paced link) is
// the caller's.
//
// Every start flushes this process's buffered output first, so the child
// never writes it into the pty, and the child begins with every signal at
// its default action and none blocked, however this process was started (a
// background job or nohup leaves some ignored, and a program rightly keeps
// a signal ignored that it finds so).
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct PtyChild {
  pid_t pid = -1;
  int master = -1;           // the pty's master side, non-blocking
  bool outputEnded = false;  // the pty gave EIO or end of file: every byte is in
  bool exited = false;       // the child has been reaped
  int waitStatus = 0;        // waitpid's status once exited
  termios startModes{};      // the pty's modes before the child ran
};

// Starts argv[0] (a path) in a new pty of rows x columns, working directory
// `dir`. The environment is this process's with TERM=xterm-256color, without
// COLUMNS and LINES, and with each "NAME=value" of `env` in place of any
// variable of that name (so TERM and LD_PRELOAD can be chosen); the pty's
// line speed is `speed` (B9600, ...) unless 0, as a serial line's. False, with
// a message on stderr, when the pty or the fork fails; a failed chdir or
// exec shows as exit status 126 or 127. `c` must not hold a running child.
bool StartPtyChild(PtyChild& c, const std::vector<std::string>& argv, const std::string& dir,
                   int rows, int columns, const std::vector<std::string>& env = {},
                   speed_t speed = 0);

// Runs `body` in a child whose controlling terminal is a new pty of rows x
// columns; the child ends with _exit(0) when `body` returns. False, with a
// message on stderr, when the pty or the fork fails.
bool StartPtyCall(PtyChild& c, const std::function<void()>& body, int rows, int columns);

// Kills the child if it still runs, reaps it and closes the pty. Safe to
// call twice and on a child never started.
void StopPtyChild(PtyChild& c);

// Waits up to `waitMs` (0: not at all) for output, then reads once into
// `buffer`. Returns the bytes read; 0 when none came or the output ended.
size_t ReadPty(PtyChild& c, char* buffer, size_t size, int waitMs);

// Writes all of `bytes` to the child's keyboard. While the pty takes no
// more (the child is not reading its keys), calls `whileFull` so that the
// caller can keep taking the child's output; a null one just waits.
bool WritePty(PtyChild& c, std::string_view bytes, const std::function<void()>& whileFull = {});

// Reaps the child if it has ended; returns whether it has.
bool ReapPtyChild(PtyChild& c);

// The exit status of a child that exited normally, or -1 (running, signalled).
int PtyExitStatus(const PtyChild& c);

// The signal that ended the child, or 0 (running, exited normally).
int PtyEndingSignal(const PtyChild& c);

// The line discipline is in its usual line mode: ICANON, ECHO and ISIG set,
// as a shell expects it after a program has ended.
bool PtyLineModeOn(const PtyChild& c);

// Gives the pty a new window size; the child gets SIGWINCH.
bool ResizePty(PtyChild& c, int rows, int columns);

// Closes the master side, as a terminal window closed or an SSH link
// dropped: the child's terminal is gone.
void HangUpPty(PtyChild& c);

// Sends a signal to a child that still runs.
bool SignalPtyChild(PtyChild& c, int signal);

// The read-type and write-type system calls and bytes written so far, from
// /proc/<pid>/io; all -1 when unreadable.
struct ProcIo {
  long long syscr = -1;
  long long syscw = -1;
  long long wchar = -1;
};
ProcIo ReadProcIo(pid_t pid);

// Memory use from /proc/<pid>/status: VmRSS and VmHWM in kB, -1 when unknown.
struct MemoryUse {
  long rssKb = -1;
  long hwmKb = -1;
};
MemoryUse ReadMemoryUse(pid_t pid);

// The processor time (user and system) a running process has used, in
// seconds at the kernel's tick (10 ms as a rule), from /proc/<pid>/stat; -1
// when unreadable. A busy program's own time, whatever the machine's load.
double ReadCpuSeconds(pid_t pid);
