// A program run in a pseudo-terminal for measurement: its output is read as
// fast as it comes and only scanned (no terminal emulator on the way), so
// the reader never holds the program back.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/stream_scan.h"

using MeasureClock = std::chrono::steady_clock;

struct PtyChild {
  pid_t pid = -1;
  int master = -1;
  bool ended = false;  // the pty gave EIO or end of file
  StreamScan scan;
};

// Starts `program` in a fresh 80x24 pty, TERM=xterm-256color, working
// directory `dir`, with `extraEnv` ("NAME=value") added to the environment.
bool StartChild(PtyChild& c, const std::string& program, const std::string& dir,
                const std::vector<std::string>& extraEnv);

// Writes every byte to the program's keyboard.
bool SendKeys(PtyChild& c, std::string_view keys);

// Reads and scans what is there, waiting at most `waitMs` for the first byte.
// Returns the bytes read.
size_t PumpChild(PtyChild& c, int waitMs);

// Pumps until `done` holds or `deadlineMs` passes; returns whether it held.
bool PumpUntil(PtyChild& c, const std::function<bool(const StreamScan&)>& done, int deadlineMs);

// Pumps until nothing has come for `quietMs`.
void PumpQuiet(PtyChild& c, int quietMs, int deadlineMs);

// Waits for the program to end by itself for `deadlineMs`, then kills it;
// reaps it and closes the pty. Returns whether it ended by itself.
bool StopChild(PtyChild& c, int deadlineMs);

// The read-type and write-type system calls and bytes written so far, from
// /proc/<pid>/io; all -1 when unreadable.
struct ProcIo {
  long long syscr = -1;
  long long syscw = -1;
  long long wchar = -1;
};
ProcIo ReadProcIo(pid_t pid);
