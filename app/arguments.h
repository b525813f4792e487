// The command line of q47 and q47-sim: nothing (the console program),
// --floating-bus and --generator (the console program on q47-sim's floating
// bus, with signal generators on its inputs), --help or --version.
#pragma once

// Returns -1 when the program is to run as usual (no arguments, or
// --floating-bus and --generator where the ports take them, which it then
// sets on the ports). Otherwise
// answers --help or --version on standard output, or any other command line
// with the usage on standard error, and returns the exit status: 0, 2 for a
// command line it does not take, 1 when standard output could not be written.
// Touches neither the terminal nor a port.
int HandleArguments(int argc, char** argv);
