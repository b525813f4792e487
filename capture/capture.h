// "q47 capture" and "q47-sim capture": readings without a screen or keys,
// into a CSV file, a summary with the histogram of the codes, an SVG plot
// and pass/fail limits.
#pragma once

constexpr int kExitDone = 0;  // every limit passed, or none given
constexpr int kExitLimitFailed = 1;
constexpr int kExitUsage = 2;  // a bad option or value, or an output file that failed
constexpr int kExitBoard = 3;  // no board at the address, or it stopped answering

// Runs the capture; argv[0] is "capture", `program` names the program in
// messages. Gets the port right and drops privilege as the console does,
// reads Q47ewin.cfg (never writes it), and returns the exit status. Touches
// no port when an option is bad.
int RunCapture(const char* program, int argc, char** argv);
