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
bool secondNext = false;   // the key taken last was the 0 of a key without a character
bool takenSecond = false;  // the key taken last was such a key's second code

// A typed line, handed out 79 characters at a time, as the terminal console does.
constexpr std::size_t kLineLimit = 4095;
struct TypedLine {
  char text[kLineLimit + 1];
  std::size_t length;
  std::size_t next;
};
TypedLine typed;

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
  int key = keys[nextKey++].key;
  takenSecond = secondNext;
  secondNext = key == 0 && !takenSecond;
  return key;
}

void Show(const char* text, std::size_t length) {
  ScreenPut(fakeScreen, text, length);
}

bool IsPrintable(int key) {
  return key >= ' ' && key < 127;
}

void Append(char c) {
  typed.text[typed.length++] = c;
  Show(&c, 1);
}

// Takes keys up to Enter with echo and Backspace, as the terminal console's
// line editor does; false when no key is left.
bool EditLine() {
  typed.length = typed.next = 0;
  if (secondNext && nextKey < keyCount) TakeKey();  // gone with the key GetKey took
  TakeShots();
  if (nextKey >= keyCount) return false;
  while (nextKey < keyCount) {
    int key = TakeKey();
    if (key == kKeyEnter) {
      Append('\n');
      return true;
    }
    if (key == 0) {
      if (nextKey < keyCount) TakeKey();
    } else if (key == 8 || key == 127) {
      if (typed.length > 0) {
        --typed.length;
        Show("\b \b", 3);
      }
    } else if (IsPrintable(key) && typed.length < kLineLimit) {
      Append(static_cast<char>(key));
    }
  }
  return true;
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
  secondNext = takenSecond = false;
  typed.length = typed.next = 0;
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
  int key = TakeKey();
  if (!takenSecond && IsPrintable(key)) {
    char c = static_cast<char>(key);
    Show(&c, 1);
  }
  return key;
}

bool ReadLine(char* buffer) {
  TakeShots();
  if (typed.next == typed.length && !EditLine()) return false;
  std::size_t count = typed.length - typed.next;
  if (count > kLineBufferSize - 1) count = kLineBufferSize - 1;
  std::memcpy(buffer, typed.text + typed.next, count);
  buffer[count] = '\0';
  typed.next += count;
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
