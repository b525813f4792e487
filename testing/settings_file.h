// The settings file Q47ewin.cfg as the program saves it, for the tests,
// tools and benchmarks to put beside a program or to compare with what it
// wrote: 74 lines of decimal text, each ended by CR LF. Written out here
// by hand, once, not from the program's own code.
#pragma once

#include <string>
#include <vector>

inline constexpr char kSettingsFileName[] = "Q47ewin.cfg";
inline constexpr int kSettingsFileLines = 74;

// The 74 lines without their ends: the base address (line 1), the
// averaging (line 3) and the control code, channel times 16 plus
// sub-channel (line 7), as given; the rest as the program saves its
// defaults ("10000.000000" on line 2, "0", "1", "100" on lines 4 to 6,
// "0" on lines 8 to 74). Change any of them and join them.
std::vector<std::string> SettingsFileLines(unsigned adc = 600, unsigned averaging = 1,
                                           unsigned controlCode = 0);

// `lines` each ended by CR LF, as the file holds them.
std::string JoinedSettingsLines(const std::vector<std::string>& lines);

// The whole file of SettingsFileLines(adc, averaging, controlCode); with
// no arguments, the file a save of the defaults writes (237 bytes).
std::string SettingsFileText(unsigned adc = 600, unsigned averaging = 1, unsigned controlCode = 0);
