#include "console/console_core.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/console.h"

Screen consoleScreen;

namespace {

constexpr std::size_t kLineLimit = 4095;  // characters a line may hold, as in the kernel's

// A typed line, handed out 79 characters at a time.
struct Line {
  char text[kLineLimit + 1];
  std::size_t length;
  std::size_t next;
};

Line line;
int pendingSecond = -1;  // the second code of the key GetKey gave 0 for, or -1

void Show(const char* text, std::size_t length) {
  ScreenPut(consoleScreen, text, length);
}

// Echoed keys: printable ASCII only. A control key shown would act on a
// terminal (Escape would start a sequence).
bool Echoed(int key) {
  return key >= ' ' && key < 127;
}

void Append(char c) {
  line.text[line.length++] = c;
  Show(&c, 1);
}

void EraseLast() {
  if (line.length == 0) return;
  --line.length;
  ScreenEraseBack(consoleScreen);
}

// Reads keys up to Enter with echo and Backspace; false at the end of input
// with nothing typed. Keys without a character, and control keys, are
// ignored.
bool EditLine() {
  line.length = line.next = 0;
  pendingSecond = -1;  // a key that GetKey took is gone, its second code with it
  ConsoleKey key;
  while (BackEndTakeKey(key)) {
    if (key.code == kKeyEnter || key.code == '\n') {
      Append('\n');
      return true;
    }
    if (key.code == kKeyBackspace || key.code == kKeyBackspaceDel) {
      EraseLast();
    } else if (Echoed(key.code) && line.length < kLineLimit) {
      Append(static_cast<char>(key.code));
    }
  }
  return line.length > 0;
}

// The next 79 characters of the line (or its rest), NUL-terminated.
void HandOut(char* buffer) {
  std::size_t count = line.length - line.next;
  if (count > kLineBufferSize - 1) count = kLineBufferSize - 1;
  std::memcpy(buffer, line.text + line.next, count);
  buffer[count] = '\0';
  line.next += count;
}

}  // namespace

void ResetConsoleCore() {
  line.length = line.next = 0;
  pendingSecond = -1;
}

void MoveTo(int column, int row) {
  ScreenMoveTo(consoleScreen, column, row);
}

void Print(const char* format, ...) {
  char text[kScreenColumns * kScreenRows + 1];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length < 0) return;
  if (length >= static_cast<int>(sizeof text)) length = sizeof text - 1;
  Show(text, length);
}

int GetKey() {
  if (pendingSecond >= 0) {
    int second = pendingSecond;
    pendingSecond = -1;
    return second;
  }
  ConsoleKey key;
  if (!BackEndTakeKey(key)) BackEndInputEnded();
  if (key.code == 0) pendingSecond = key.second;
  return key.code;
}

int GetKeyEcho() {
  bool secondCode = pendingSecond >= 0;  // a key's second code is no character
  int key = GetKey();
  if (!secondCode && Echoed(key)) {
    char c = static_cast<char>(key);
    Show(&c, 1);
  }
  return key;
}

bool KeyPressed() {
  bool ready = BackEndKeyReady();
  return ready || pendingSecond >= 0;
}

bool ReadLine(char* buffer) {
  if (line.next == line.length && !EditLine()) return false;
  HandOut(buffer);
  return true;
}
