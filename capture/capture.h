// "q47 capture" and "q47-sim capture": readings without a screen or keys,
// into a CSV file, a summary with the histogram of the codes, an SVG plot
// and pass/fail limits.
#pragma once

#include "capture/session.h"  // the exit statuses

// Runs the capture; argv[0] is "capture", `program` names the program in
// messages. Gets the port right and drops privilege as the console does,
// reads Q47ewin.cfg (never writes it), and returns the exit status. Touches
// no port when an option is bad, and no output file before the board
// answered.
int RunCapture(const char* program, int argc, char** argv);
