// Which code a characterisation takes of each reading: the exact mean of
// its conversions (their sum over the averaging) or the code the console
// floors that mean to; and how its report says which.
#pragma once

#include "capture/out_file.h"
#include "characterise/reading.h"

// The JSON key, in every characterisation's figures: true where they are of
// the readings' exact means.
inline constexpr char kExactKey[] = "exact_mean_and_sigma";

// True for a completed reading that lets its record be taken on exact
// means: it averages more than one conversion and carries their sum.
bool GivesExactCode(const CharReading& reading);

// The reading's exact mean code where GivesExactCode, else its code
// (kNoCode for a time-out).
double MeanCodeOf(const CharReading& reading);

// The code the console shows for a mean code of MeanCodeOf: the exact mean
// floored, a whole code as it is.
double FlooredCode(double meanCode);

// The table's line on what `figures` ("mean and sigma") were taken from:
// the exact means, or the floored codes with their bias at `averaging`.
void AppendCodeNote(OutFile& out, const char* figures, bool exact, int averaging);
