// What q47-sim's screens show, read off a Term: the texts at their places,
// the readings and the panel, and the simulated board's input levels. Shared
// by the end-to-end tests and the soak run.
#pragma once

#include <string>

#include "e2e/harness.h"

// The hint line on row 24 of the polled screen: 65 characters.
extern const std::string kHintLine;

// The header's texts for these settings: rows 3 and 4 from column 5 (the
// channel with one blank after it, the sub-channel with its trailing blank
// when below 10) and row 3 from column 43.
std::string ChannelText(unsigned channel);
std::string SubChannelText(unsigned subChannel);
std::string AveragingText(unsigned averaging);

// The averaging prompt on row 24 with the value it shows.
std::string AveragingPrompt(unsigned value);

// The main menu's address line at (20, 8), with a blank after the address.
std::string AddressLine(unsigned adc);

// Two blanks, then a reading in a 9-wide field with four decimals.
bool IsReading(const std::string& text);

// Rows 13 to 22 all hold a reading.
bool ReadingsShown(const Term& t);

// Rows 13 to 22 all hold a reading within `tolerance` of `level`.
bool ReadingsAt(const Term& t, double level, double tolerance);

// The reading column as one string, to see it change.
std::string ReadingColumn(const Term& t);

// The statistics panel is on screen.
bool PanelShown(const Term& t);

// A panel value in volts on `row` (14 Maximum, 15 Minimum, 16 Delta, 17
// Average), columns 52 to 59.
double PanelValue(const Term& t, int row);

// The polled screen's title is on row 1.
bool PolledScreenShown(const Term& t);

// The main menu is on screen.
bool MainMenuShown(const Term& t);

// The simulated board's steady level of an input in volts (SimSteadyVolts;
// channel 3's sub-channels 12 to 15 carry test signals instead).
double LevelVolts(unsigned channel, unsigned subChannel);

// The board's noise of 2.2 codes and its bow of 2 stay far within this.
constexpr double kLevelTolerance = 0.003;
