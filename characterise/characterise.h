// "noise", "allan", "scan" and "linearity": the figures that qualify a
// board, from its readings or from a file of them, with a table, JSON, an
// SVG picture and pass/fail limits. The exit statuses are capture's.
#pragma once

// True when `word` names one of the four subcommands.
bool IsCharacterisation(const char* word);

// Runs the subcommand argv[0] ("noise", ...); `program` names the program in
// messages. Gets the port right and drops privilege as capture does, reads
// Q47ewin.cfg (never writes it), opens its outputs once the board answered,
// and returns the exit status. Touches no port when an option is bad or the
// readings come from a file.
int RunCharacterise(const char* program, int argc, char** argv);
