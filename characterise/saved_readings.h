// Readings from a CSV that capture or a characterisation wrote (--output),
// for --from: the same rows the board gave, without the board.
#pragma once

#include <cstdio>

#include "characterise/reading.h"

struct SavedReadings {
  FILE* file;
  bool owned;  // opened here, so closed here
  long line;   // of the last line read
  char* text;  // getline's buffer
  size_t capacity;
};

// Opens `path` ("-" is standard input); false with errno set.
bool OpenSavedReadings(SavedReadings& saved, const char* path);

// The next row into `reading`: 1, 0 at the end, -1 for a line that is not
// a row (its number in saved.line). The header and '#' lines are skipped.
int NextSavedReading(SavedReadings& saved, Reading& reading);

void CloseSavedReadings(SavedReadings& saved);

// One row of text (no newline) into `reading`; false when it is not one.
bool ParseSavedRow(const char* text, Reading& reading);
