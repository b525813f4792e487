// Polled mode: live readings of the board with their extremes and the block
// noise statistics, and the keys that change channel, sub-channel and
// averaging.
#pragma once

// The largest and smallest reading since program start or the last Space;
// sentinels -6.0 and +6.0. Kept across visits to polled mode.
extern double maxVolts;
extern double minVolts;

// Runs polled mode until Escape; the board must just have answered ADInit.
// Clears the screen on entry; readings go to rows 13 to 22 in turn, the panel
// follows every tenth reading since the entry. Allocates nothing per reading
// and tests the keyboard once per reading; a reading longer than
// kConversionsPerLook conversions (board.h) is ended early by a key or a
// resize or resume, looked for after every kConversionsPerLook of them.
void PolledMode();

// Draws the polled-mode header over whatever is on screen (it clears
// nothing), the hint line on row 24 included.
void DrawPolledMenu();

// Acts on one key other than Escape, letters already upper-cased: A, C and E
// run their commands, Space resets the extremes; then redraws the header.
// After E the screen is cleared first, since the typed line may scroll it.
void HandlePolledKey(int key, double& maximum, double& minimum);
