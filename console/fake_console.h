// The console's back end for unit tests: the shared core's screen model
// plus a script of keys. Keys are one stream, as on a terminal: GetKey takes
// one, ReadLine runs the core's line editor on keys up to Enter. A key can be
// held back until KeyPressed has found nothing a given number of times, so a
// test lets the polled loop take that many readings first.
#pragma once

#include <string>

#include "console/screen.h"

extern Screen& fakeScreen;  // the core's model

struct FakeConsoleCounts {
  int clears;
  int hides;
  int shows;
  int maximized;
  int closed;
  int keyTests;  // KeyPressed calls
};
extern FakeConsoleCounts fakeCounts;

// A fresh blank screen, no keys, counts 0, nothing pending in the core.
void FakeConsoleReset();

// Queues keys: each byte of `keys` is one key (so "\r" is Enter, "\x1b" Escape).
void FakeType(const char* keys);

// Queues one key code; a 0 takes the next code queued as its second code (a
// key without a character).
void FakeKey(int key);

// The keys queued after this call arrive only once KeyPressed has reported no
// key `polls` times.
void FakeWait(int polls);

// Marks a point in the script: when the program next asks for a key there
// (GetKey, ReadLine or KeyPressed), the screen as it stands is copied into
// fakeShots. Lets a test look at a screen the program then leaves.
void FakeShot();
constexpr int kMaxShots = 16;
extern Screen fakeShots[kMaxShots];
extern int fakeShotCount;

// The text of `width` cells from (column, row) of a shot.
std::string ShotText(int shot, int column, int row, int width);

// True when every queued key has been taken.
bool FakeKeysUsed();

// The text of a row (1-based), trailing blanks kept: always 80 characters.
std::string FakeRow(int row);

// The text of `width` cells from (column, row).
std::string FakeText(int column, int row, int width);
