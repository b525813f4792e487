// The subcommands that read the board, or a file of its readings, into an
// analysis: "capture" (the summary with the histogram of the codes) and the
// characterisations "noise", "allan", "scan", "linearity" and "sine" (the
// figures that qualify a board), each with its rows, a table or a JSON
// document, an SVG picture and pass/fail limits, on one run engine.
#pragma once

// True when `word` names one of those subcommands.
bool IsAnalysisSubcommand(const char* word);

// Runs the subcommand argv[0] ("capture", "noise", ...); `program` names the
// program in messages. Gets the port right and drops privilege as the
// console does, reads Q47ewin.cfg (never writes it), opens its outputs once
// the board answered, and returns the exit status. Touches no port when an
// option is bad or the readings come from a file.
int RunAnalysis(const char* program, int argc, char** argv);
