#include "console/terminal_modes.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/terminal_signals.h"

namespace {

void SetModes(const termios& modes) {
  while (tcsetattr(STDIN_FILENO, TCSADRAIN, &modes) < 0 && errno == EINTR) {
  }
}

}  // namespace

// A pseudo-terminal says 38,400 unless its owner set a speed (ssh sets the
// client's), so only a lower one is taken for the line's: a serial line, or
// a session started from one. 11 bits a byte: start, eight, parity or a
// second stop, stop.
long long DeclaredNsPerByte(int fd) {
  termios modes;
  if (tcgetattr(fd, &modes) != 0) return 0;
  static const struct {
    speed_t code;
    long long baud;
  } kSpeeds[] = {{B50, 50},     {B75, 75},     {B110, 110},   {B134, 134},    {B150, 150},
                 {B200, 200},   {B300, 300},   {B600, 600},   {B1200, 1200},  {B1800, 1800},
                 {B2400, 2400}, {B4800, 4800}, {B9600, 9600}, {B19200, 19200}};
  speed_t speed = cfgetospeed(&modes);
  for (const auto& s : kSpeeds) {
    if (s.code == speed) return 11 * 1'000'000'000LL / s.baud;
  }
  return 0;
}

termios RawModes(termios modes) {
  modes.c_iflag &= ~(ICRNL       // Enter gives CR (13), not NL
                     | INLCR     // NL stays NL
                     | IGNCR     // CR is not dropped
                     | ISTRIP);  // all eight bits kept, for UTF-8
  // IXON/IXOFF and BRKINT are kept: flow control on serial lines, and a
  // break interrupts, as before.
  modes.c_oflag &= ~OPOST;       // no output processing: frames hold no line ends
  modes.c_lflag &= ~(ICANON      // no line editing by the kernel: bytes come as typed
                     | ECHO      // no echo
                     | ECHONL    // not even of NL
                     | IEXTEN);  // Ctrl-V and Ctrl-O are plain keys
  // ISIG is kept: Ctrl-C, Ctrl-\ and Ctrl-Z keep their meaning.
  modes.c_cc[VMIN] = 1;   // read returns as soon as one byte is there
  modes.c_cc[VTIME] = 0;  // with no timer: all timing is done by poll
  return modes;
}

void EnterRawModeAndScreen(const Terminal& term, Bytes& out) {
  SetTerminalTaken(true);
  if (!term.isTerminal) return;
  SetModes(term.raw);
  Append(out, term.caps.enterScreen);
}

// A window on a terminal is cleared first: on the alternate screen that is
// not seen, and a terminal without one is left blank with the cursor at the
// top, so the shell's prompt starts on a fresh line, nothing of the
// program's screen in its way.
void PrepareRestore(Terminal& term, bool toTerminal, const FrameWindow* requests) {
  std::snprintf(term.restore, sizeof term.restore, "%s%s%s%s%s", term.caps.resetAttributes,
                kCursorShapeReset, term.caps.showCursor, toTerminal ? term.caps.clear : "",
                term.isTerminal ? term.caps.leaveScreen : "");
  InstallSignalHandlers(term.isTerminal ? &term.found : nullptr, term.restore,
                        std::strlen(term.restore), requests);
}
