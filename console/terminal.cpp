// Placeholder until the terminal console lands.
#include "console/console.h"

#include <cstdarg>
#include <cstdio>

void ClearScreen() {}
void MoveTo(int, int) {}
void Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}
int GetKey() { return std::getchar(); }
int GetKeyEcho() { return GetKey(); }
bool KeyPressed() { return false; }
bool ReadLine(char*) { return false; }
void HideTextCursor() {}
void ShowTextCursor() {}
void MaximizeConsole() {}
void CloseConsole() {}
