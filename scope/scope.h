// The live view, `q47 scope`: the current input's readings as a strip chart
// against time, as fast as the bus allows, beside the histogram and the
// figures of the last second's block; the keys of polled mode where they
// mean the same, and its own (pause, time scale, hold the scale, a key
// summary). The settings file is read, never written.
#pragma once

// Runs the view until Esc or q; `argv[0]` is "scope". Returns the exit
// status: 0 when left, 2 for an option it does not take or a bad value, 3
// when no board answers at the address of the settings file and the options
// (said on standard error before the screen is taken). The start-up is
// capture's (PrepareBoard, ProbeBoard): the ports are had and any lent
// privilege given up before the file is read.
int RunScope(const char* program, int argc, char** argv);
