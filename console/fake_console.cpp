/*
 * Plays a scripted queue of key codes to the console core over an in-memory screen, so tests need
 * no terminal. FakeKey, FakeWait and FakeShot fill the queue; the back end functions drain it and
 * copy the screen when they reach a shot mark. Polling counts down the wait at the head of the
 * queue, while taking a key cancels it. GetKey past the end of the script aborts instead of
 * hanging.
 */
#include "console/fake_console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "console/console_core.h"

Screen& fakeScreen = consoleScreen;
FakeConsoleCounts fakeCounts;
Screen fakeShots[kMaxShots];
int fakeShotCount = 0;

namespace {

constexpr int kShotMark = -1;

struct QueuedKey {
  int key;        // or kShotMark
  int waitPolls;  // KeyPressed calls that must find nothing before this key shows
};

constexpr int kMaxKeys = 4096;
// Fixed storage, so the fake allocates nothing while the code under test runs.
QueuedKey keys[kMaxKeys];
int keyCount = 0;
int nextKey = 0;
int pendingWait = 0;
long idlePolls = 0;

constexpr long kStuckPolls = 50000000;

[[noreturn]] void ScriptRanOut(const char* where) {
  std::fprintf(stderr, "fake console: %s after the scripted keys ran out\n", where);
  std::abort();
}

// Takes the shots marked at the head of the script, unless held back.
void TakeShots() {
  while (nextKey < keyCount && keys[nextKey].key == kShotMark && keys[nextKey].waitPolls == 0) {
    // Once the array is full, a mark is still consumed but copies nothing.
    if (fakeShotCount < kMaxShots) fakeShots[fakeShotCount++] = fakeScreen;
    ++nextKey;
  }
}

bool KeyReady() {
  TakeShots();
  return nextKey < keyCount && keys[nextKey].waitPolls == 0;
}

// The next scripted code, shots before it taken; false when none is left.
bool NextCode(int& code) {
  // A blocking read outlasts the wait at the head, so the polls still owed are dropped.
  if (nextKey < keyCount) keys[nextKey].waitPolls = 0;
  TakeShots();
  if (nextKey >= keyCount) return false;
  code = keys[nextKey++].key;
  return true;
}

}  // namespace

void FakeConsoleReset() {
  std::memset(&fakeCounts, 0, sizeof fakeCounts);
  fakeScreen.cursorVisible = true;
  ScreenClear(fakeScreen);
  // Without this, a pending second code or the rest of a line would leak into the next test.
  ResetConsoleCore();
  keyCount = nextKey = pendingWait = 0;
  idlePolls = 0;
  fakeShotCount = 0;
}

void FakeKey(int key) {
  if (keyCount == kMaxKeys) ScriptRanOut("FakeKey: too many keys");
  // The wait sticks to this entry alone: after FakeWait(3), three KeyPressed calls find nothing
  // and the fourth sees the key.
  keys[keyCount++] = QueuedKey{key, pendingWait};
  pendingWait = 0;
}

void FakeType(const char* text) {
  for (; *text; ++text) FakeKey(static_cast<unsigned char>(*text));
}

void FakeWait(int polls) {
  pendingWait += polls;
}

void FakeShot() {
  FakeKey(kShotMark);
}

std::string ShotText(int shot, int column, int row, int width) {
  return std::string(&fakeShots[shot].cells[row - 1][column - 1], width);
}

bool FakeKeysUsed() {
  // A mark at the end of the script is taken here, so its shot shows the screen as of this call.
  TakeShots();
  return nextKey == keyCount;
}

std::string FakeRow(int row) {
  return FakeText(1, row, kScreenColumns);
}

std::string FakeText(int column, int row, int width) {
  return std::string(&fakeScreen.cells[row - 1][column - 1], width);
}

bool BackEndKeyReady() {
  ++fakeCounts.keyTests;
  if (KeyReady()) return true;
  if (nextKey < keyCount) {
    --keys[nextKey].waitPolls;
  } else if (++idlePolls > kStuckPolls) {
    ScriptRanOut("KeyPressed kept polling");
  }
  return false;
}

bool BackEndTakeKey(ConsoleKey& key) {
  if (!NextCode(key.code)) return false;
  key.second = -1;
  // The second code is the next queue entry, taken in the same call, so a script must queue both.
  if (key.code == 0 && !NextCode(key.second)) ScriptRanOut("a key without its second code");
  return true;
}

void BackEndInputEnded() {
  ScriptRanOut("GetKey");
}

void ClearScreen() {
  ++fakeCounts.clears;
  ScreenClear(fakeScreen);
}

void HideTextCursor() {
  ++fakeCounts.hides;
  fakeScreen.cursorVisible = false;
}

void ShowTextCursor() {
  ++fakeCounts.shows;
  fakeScreen.cursorVisible = true;
}

void MaximizeConsole() {
  ++fakeCounts.maximized;
  ClearScreen();
}

void CloseConsole() {
  ++fakeCounts.closed;
}
