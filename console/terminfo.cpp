#include "console/terminfo.h"

#include <curses.h>
#include <errno.h>
#include <term.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The sequences used where TERM is not in the database.
constexpr char kAnsiClear[] = "\x1b[H\x1b[2J";
constexpr char kAnsiHide[] = "\x1b[?25l";
constexpr char kAnsiShow[] = "\x1b[?25h";
constexpr char kAnsiEnter[] = "\x1b[?1049h";
constexpr char kAnsiLeave[] = "\x1b[?1049l";
constexpr char kAnsiReset[] = "\x1b[0m";

// Copies a capability without its padding; "" when it does not fit.
void CopyUnpadded(char* to, const char* from, std::size_t size) {
  std::size_t length = 0;
  for (const char* p = from; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end) {
        p = end;
        continue;
      }
    }
    if (length + 1 == size) {
      to[0] = '\0';
      return;
    }
    to[length++] = *p;
  }
  to[length] = '\0';
}

// A string capability of the loaded entry, "" when the terminal has none.
void Take(char* to, const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) {
    to[0] = '\0';
    return;
  }
  CopyUnpadded(to, value, kCapabilityLength);
}

void Defaults(Capabilities& caps) {
  caps.cursorAddress[0] = '\0';
  std::strcpy(caps.clear, kAnsiClear);
  std::strcpy(caps.hideCursor, kAnsiHide);
  std::strcpy(caps.showCursor, kAnsiShow);
  std::strcpy(caps.enterScreen, kAnsiEnter);
  std::strcpy(caps.leaveScreen, kAnsiLeave);
  std::strcpy(caps.resetAttributes, kAnsiReset);
  caps.wrapsAtOnce = false;
  caps.hasColour = false;
  for (auto& colour : caps.colour) colour[0] = '\0';
  caps.beginSync[0] = caps.endSync[0] = '\0';
  caps.asksModes = false;
}

// The entry's synchronised output (Sync, with 1 to begin and 0 to end).
void TakeSync(Capabilities& caps) {
  char pattern[kCapabilityLength];
  Take(pattern, "Sync");
  if (pattern[0] == '\0') return;
  const char* begin = tiparm(pattern, 1);
  if (begin == nullptr) return;
  CopyUnpadded(caps.beginSync, begin, kCapabilityLength);
  const char* end = tiparm(pattern, 0);
  if (end != nullptr) CopyUnpadded(caps.endSync, end, kCapabilityLength);
  if (caps.beginSync[0] == '\0' || caps.endSync[0] == '\0')
    caps.beginSync[0] = caps.endSync[0] = '\0';
}

// True where NO_COLOR asks for none: set and not empty (no-color.org).
bool NoColourWanted() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && value[0] != '\0';
}

// The cell colours of the loaded entry, where it has 8 or more and a way
// back to the default.
void TakeColours(Capabilities& caps) {
  if (NoColourWanted() || tigetnum("colors") < 8) return;
  char pattern[kCapabilityLength];
  Take(pattern, "setaf");
  if (pattern[0] == '\0') return;
  char colours[kCellColours][kCapabilityLength];
  Take(colours[0], "op");
  if (colours[0][0] == '\0') std::strcpy(colours[0], caps.resetAttributes);
  if (colours[0][0] == '\0') return;
  for (int colour = 1; colour < kCellColours; ++colour) {
    const char* sequence = tiparm(pattern, colour);
    if (sequence == nullptr) return;
    CopyUnpadded(colours[colour], sequence, kCapabilityLength);
    if (colours[colour][0] == '\0') return;
  }
  std::memcpy(caps.colour, colours, sizeof colours);
  caps.hasColour = true;
}

void CannotAddress(const char* name, char* problem, std::size_t size) {
  std::snprintf(problem, size,
                "%s: the terminal \"%s\" cannot move its cursor; %s needs one that can "
                "(xterm, linux, vt100, ...): set TERM to the terminal in use",
                program_invocation_short_name, name, program_invocation_short_name);
}

}  // namespace

bool LoadCapabilities(Capabilities& caps, char* problem, std::size_t size) {
  Defaults(caps);
  const char* name = std::getenv("TERM");
  if (name == nullptr || name[0] == '\0') return true;
  int found = 0;
  if (setupterm(name, STDOUT_FILENO, &found) != OK) {
    // Not in the database: the VT100 sequences, except for the one name
    // that every system knows as a terminal without them. An entry that is
    // there but refused (found 1) is a printing terminal (hc): no cursor.
    if (found != 1 && std::strcmp(name, "dumb") != 0) return true;
    CannotAddress(name, problem, size);
    return false;
  }
  char* address = tigetstr("cup");
  if (address == nullptr || address == reinterpret_cast<char*>(-1) || tigetflag("hc") > 0) {
    CannotAddress(name, problem, size);
    del_curterm(cur_term);
    return false;
  }
  CopyUnpadded(caps.cursorAddress, address, kCapabilityLength);
  Take(caps.clear, "clear");
  Take(caps.hideCursor, "civis");
  Take(caps.showCursor, "cnorm");
  Take(caps.enterScreen, "smcup");
  Take(caps.leaveScreen, "rmcup");
  Take(caps.resetAttributes, "sgr0");
  caps.wrapsAtOnce = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
  TakeColours(caps);
  TakeSync(caps);
  caps.asksModes = std::strncmp(name, "linux", 5) != 0;
  // Everything needed is copied; moves are formatted from the copy. One
  // formatted now sets up the library's buffer for all later ones, so no
  // move allocates.
  del_curterm(cur_term);
  tiparm(caps.cursorAddress, 23, 79);
  return true;
}

std::size_t CursorMove(const Capabilities& caps, int column, int row, char* out, std::size_t size) {
  if (caps.cursorAddress[0] == '\0') {
    int length = std::snprintf(out, size, "\x1b[%d;%dH", row, column);
    return length < 0 || static_cast<std::size_t>(length) >= size ? 0 : length;
  }
  const char* move = tiparm(caps.cursorAddress, row - 1, column - 1);
  if (move == nullptr) return 0;
  CopyUnpadded(out, move, size);
  return std::strlen(out);
}
