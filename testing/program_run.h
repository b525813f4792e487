// A program run as a child with its output in files, as a script runs it
// (for the tests of the subcommands without a screen).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Starts `args` (the program first) in directory `dir`, standard input on
// /dev/null, standard output and error into the files `stdout` and
// `stderr` there, or onto `outFd` / `errFd` when one is given (>= 0);
// -2 leaves that descriptor closed. The child's pid, or -1.
pid_t StartProgramInDir(const std::string& dir, std::vector<std::string> args, int errFd = -1,
                        int outFd = -1);

// Waits for `pid`: its exit status, or -1 when it did not exit by itself.
int ExitStatusOf(pid_t pid);

// Whether the q47-sim programs started from here on run on the simulated
// board's stepped clock, so their data are the same however busy the
// machine is (true), or on the monotonic clock as a user runs them, for a
// test that stops a run part way (false).
void UseSteppedSimClock(bool stepped);
