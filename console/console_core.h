// The console's shared core: MoveTo, Print, GetKey, GetKeyEcho, KeyPressed
// and ReadLine (its line editor and echo, the pending second code of a key
// without a character, the hand-out of a line 79 characters at a time),
// written once over the screen model for both back ends. A back end
// (terminal.cpp, fake_console.cpp) provides the functions below: where keys
// come from and what becomes of the model; and ClearScreen, the cursor's
// visibility, MaximizeConsole and CloseConsole, which work on the model and
// on the back end alone.
#pragma once

#include "console/screen.h"

// The screen the program draws on.
extern Screen consoleScreen;

// Forgets a pending second code and the rest of a line read.
void ResetConsoleCore();

// A key as a back end hands it over: its code, and, for a key without a
// character (code 0), its second code.
struct ConsoleKey {
  int code;
  int second;
};

// --- provided by the back end ---

// True when a whole key is waiting; never waits.
bool BackEndKeyReady();

// Takes the next key, showing the model exactly first and waiting as long as
// it takes; false when the input has ended for good.
bool BackEndTakeKey(ConsoleKey& key);

// The input ended where a key was needed.
[[noreturn]] void BackEndInputEnded();
