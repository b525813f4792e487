// The keys' timing. Keys are decoded from the bytes read by DecodeKey. A
// lone Escape is Escape once 50 ms pass with nothing after it; a sequence
// begun waits 50 ms for each next byte (a slow line brings them apart), at
// most 1 s in all. After a long reading, the rest of a sequence found at
// the key test is waited for there and then, so Escape acts at once. The
// terminal's answers to status requests are taken out of the keys wherever
// they stand among them, and told to the frames' pacing.
//
// End of input: on a terminal (read gives 0 or fails, poll reports a
// hang-up) the input is marked ended, and the console ends the program; from a
// pipe or file one byte is read at a time, so nothing is read past what the
// program uses.
#pragma once

#include <cstddef>

#include "console/console_core.h"
#include "console/screen.h"
#include "posix/clock.h"

constexpr long long kEscapeWait = 50 * kMillisecond;  // a lone Escape, no more bytes within it
constexpr long long kAskInterval = 4 * kMillisecond;  // KeyPressed asks the terminal this often

struct Input {
  int fd;
  bool reopened;  // fd is the terminal opened again, non-blocking
  unsigned char bytes[256];
  std::size_t length;
  bool ended;  // the input ended (a terminal's ending ends the program)
  bool waiting;
  long long started;   // when the wait for the rest of a sequence began
  long long deadline;  // for the rest of it, when waiting
};

// What KeyPressed saw at the last test, to tell a loop that only waits for a
// key (and draws the same again) from readings.
struct KeyTests {
  long long last;  // when the last test ended
  bool hasModel;
  Screen model;  // as it was then, kept only while tests come a moment apart
};

struct Console;

// Looks for input, waiting at most `timeout` ns (negative: no limit; resize
// and resume signals end the wait), and takes in what came.
void Poll(Console& c, long long timeout);

// Drops swallowed sequences and answers at the front; true when a whole key
// is next at `now`.
bool KeyReady(Console& c, long long now);

// Takes the key that KeyReady found.
void TakeKey(Input& in, long long now, ConsoleKey& key);

// After a long time without a key test (a long reading), the first byte of
// a sequence found now may have waited long already: the rest is waited for
// at once (a lone Escape then acts at this test, not at the next, a whole
// reading later). Returns the time after.
long long WaitForRestOfSequence(Console& c, long long now);

// True when the program tests for a key in a loop that only draws the same
// again: this test comes a moment after the last one (no reading between)
// and the model is as it was then. Readings never pay for the model's
// copy: it is kept only while tests come a moment apart.
bool OnlyWaitingForAKey(KeyTests& tests, const Screen& model, long long now);
