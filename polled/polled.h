// Polled mode: live readings of the board with their extremes and the block
// noise statistics, and the keys that change channel, sub-channel and
// averaging.
#pragma once

// The largest and smallest reading since program start or the last Space;
// sentinels -6.0 and +6.0. Kept across visits to polled mode.
extern double maxVolts;
extern double minVolts;

// Runs polled mode until Escape; the board must just have answered ADInit.
void PolledMode();
