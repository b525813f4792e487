#include "console/fake_console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"

Screen fakeScreen;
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
    if (fakeShotCount < kMaxShots) fakeShots[fakeShotCount++] = fakeScreen;
    ++nextKey;
  }
}

bool KeyReady() {
  TakeShots();
  return nextKey < keyCount && keys[nextKey].waitPolls == 0;
}

int TakeKey() {
  if (nextKey < keyCount) keys[nextKey].waitPolls = 0;
  TakeShots();
  if (nextKey >= keyCount) ScriptRanOut("GetKey");
  keys[nextKey].waitPolls = 0;
  return keys[nextKey++].key;
}

void Show(const char* text, std::size_t length) {
  ScreenPut(fakeScreen, text, length);
}

bool IsPrintable(int key) {
  return key >= ' ' && key < 127;
}

}  // namespace

void FakeConsoleReset(int columns, int rows) {
  std::memset(&fakeCounts, 0, sizeof fakeCounts);
  fakeScreen.cursorVisible = true;
  ScreenResize(fakeScreen, columns, rows);
  ScreenClear(fakeScreen);
  keyCount = nextKey = pendingWait = 0;
  idlePolls = 0;
  fakeShotCount = 0;
}

void FakeKey(int key) {
  if (keyCount == kMaxKeys) ScriptRanOut("FakeKey: too many keys");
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
  TakeShots();
  return nextKey == keyCount;
}

std::string FakeRow(int row) {
  return FakeText(1, row, kScreenColumns);
}

std::string FakeText(int column, int row, int width) {
  return std::string(&fakeScreen.cells[row - 1][column - 1], width);
}

void ClearScreen() {
  ++fakeCounts.clears;
  ScreenClear(fakeScreen);
}

void MoveTo(int column, int row) {
  ScreenMoveTo(fakeScreen, column, row);
}

void Print(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length < 0) return;
  if (length >= static_cast<int>(sizeof text)) length = sizeof text - 1;
  Show(text, length);
}

bool KeyPressed() {
  ++fakeCounts.keyTests;
  if (KeyReady()) return true;
  if (nextKey < keyCount) {
    --keys[nextKey].waitPolls;
  } else if (++idlePolls > kStuckPolls) {
    ScriptRanOut("KeyPressed kept polling");
  }
  return false;
}

int GetKey() {
  return TakeKey();
}

// Echoes as the terminal console does: printable ASCII only, never the
// second code of a key without a character.
int GetKeyEcho() {
  bool secondCode = nextKey > 0 && keys[nextKey - 1].key == 0;
  int key = TakeKey();
  if (!secondCode && IsPrintable(key)) {
    char c = static_cast<char>(key);
    Show(&c, 1);
  }
  return key;
}

bool ReadLine(char* buffer) {
  std::size_t length = 0;
  TakeShots();
  if (nextKey >= keyCount) return false;
  while (length < kLineBufferSize - 1 && nextKey < keyCount) {
    int key = TakeKey();
    if (key == kKeyEnter) {
      Show("\n", 1);
      buffer[length++] = '\n';
      break;
    }
    if (key == 8 || key == 127) {
      if (length > 0) {
        --length;
        Show("\b \b", 3);
      }
      continue;
    }
    if (key == 0) {  // a key without a character, and its second code
      if (nextKey < keyCount) TakeKey();
      continue;
    }
    if (!IsPrintable(key)) continue;
    char c = static_cast<char>(key);
    Show(&c, 1);
    buffer[length++] = c;
  }
  buffer[length] = '\0';
  return true;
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
