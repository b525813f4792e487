#include "e2e/harness.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdio>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

// The emulator's replies to terminal queries go back to the program.
void ForwardReply(const char* bytes, size_t length, void* user) {
  Term& t = *static_cast<Term*>(user);
  WriteKeys(t, std::string_view(bytes, length));
}

int OnTermProp(VTermProp prop, VTermValue* value, void* user) {
  Term& t = *static_cast<Term*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) t.cursorVisible = value->boolean;
  if (prop == VTERM_PROP_ALTSCREEN) t.altScreen = value->boolean;
  return 1;
}

const VTermScreenCallbacks kScreenCallbacks = {
    nullptr, nullptr, nullptr, OnTermProp, nullptr, nullptr, nullptr, nullptr,
};

bool StartEmulator(Term& t, int rows, int columns) {
  t.vt = vterm_new(rows, columns);
  if (t.vt == nullptr) return false;
  vterm_set_utf8(t.vt, 1);
  vterm_output_set_callback(t.vt, ForwardReply, &t);
  t.screen = vterm_obtain_screen(t.vt);
  vterm_screen_set_callbacks(t.screen, &kScreenCallbacks, &t);
  vterm_screen_enable_altscreen(t.screen, 1);
  vterm_screen_reset(t.screen, 1);
  return true;
}

// The child's environment: the parent's with TERM replaced, prepared before
// the fork so the child only calls chdir and execve.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (strncmp(*e, "TERM=", 5) == 0 || strncmp(*e, "COLUMNS=", 8) == 0 ||
        strncmp(*e, "LINES=", 6) == 0)
      continue;
    env.emplace_back(*e);
  }
  env.emplace_back("TERM=xterm-256color");
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Reads once from the master if anything is there within `wait`; feeds the
// emulator. Returns the bytes read.
size_t ReadOnce(Term& t, Millis wait) {
  if (t.outputEnded) return 0;
  pollfd p = {t.master, POLLIN, 0};
  int ready = poll(&p, 1, static_cast<int>(wait.count()));
  if (ready <= 0) return 0;
  char buffer[16384];
  ssize_t n = read(t.master, buffer, sizeof buffer);
  if (n > 0) {
    vterm_input_write(t.vt, buffer, static_cast<size_t>(n));
    t.bytesRead += static_cast<unsigned long long>(n);
    return static_cast<size_t>(n);
  }
  if (n == 0 || (errno != EAGAIN && errno != EINTR)) t.outputEnded = true;
  return 0;
}

Millis Remaining(Clock::time_point end) {
  auto left = std::chrono::duration_cast<Millis>(end - Clock::now());
  return left.count() < 0 ? Millis{0} : left;
}

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

bool StartProgram(Term& t, const std::vector<std::string>& argv, const std::string& dir, int rows,
                  int columns) {
  if (argv.empty()) return false;
  t = Term{};
  t.rows = rows;
  t.columns = columns;
  if (!StartEmulator(t, rows, columns)) {
    std::fprintf(stderr, "harness: vterm_new failed\n");
    return false;
  }
  std::vector<std::string> args = argv;
  std::vector<std::string> env = ChildEnvironment();
  std::vector<char*> argp = Pointers(args);
  std::vector<char*> envp = Pointers(env);
  winsize size = {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  t.pid = forkpty(&t.master, nullptr, nullptr, &size);
  if (t.pid < 0) {
    std::fprintf(stderr, "harness: forkpty: %s\n", strerror(errno));
    StopProgram(t);
    return false;
  }
  if (t.pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  fcntl(t.master, F_SETFL, fcntl(t.master, F_GETFL) | O_NONBLOCK);
  return true;
}

void StopProgram(Term& t) {
  if (t.pid > 0 && !t.exited) {
    kill(t.pid, SIGKILL);
    if (waitpid(t.pid, &t.waitStatus, 0) == t.pid) t.exited = true;
  }
  if (t.master >= 0) close(t.master);
  t.master = -1;
  if (t.vt != nullptr) vterm_free(t.vt);
  t.vt = nullptr;
  t.screen = nullptr;
}

bool WriteKeys(Term& t, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(t.master, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      t.bytesWritten += static_cast<unsigned long long>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // The program is not reading: keep taking its output so it can go on.
      pollfd p = {t.master, POLLOUT, 0};
      if (poll(&p, 1, 10) == 0) ReadOnce(t, Millis{0});
      continue;
    }
    return false;
  }
  return true;
}

size_t Pump(Term& t, Millis wait) {
  size_t total = ReadOnce(t, wait);
  if (total == 0) return 0;
  for (size_t n = ReadOnce(t, Millis{0}); n > 0; n = ReadOnce(t, Millis{0})) total += n;
  return total;
}

void PumpFor(Term& t, Millis duration) {
  auto end = Clock::now() + duration;
  while (Clock::now() < end && !t.outputEnded) Pump(t, Remaining(end));
}

bool WaitFor(Term& t, const std::function<bool(const Term&)>& done, Millis deadline) {
  auto end = Clock::now() + deadline;
  while (!done(t)) {
    if (t.outputEnded || Clock::now() >= end) return done(t);
    Pump(t, Remaining(end));
  }
  return true;
}

bool WaitForText(Term& t, int column, int row, std::string_view text, Millis deadline) {
  int length = static_cast<int>(text.size());
  return WaitFor(
      t, [&](const Term& s) { return TextAt(s, column, row, length) == text; }, deadline);
}

bool WaitForTextAnywhere(Term& t, std::string_view text, Millis deadline) {
  return WaitFor(
      t, [&](const Term& s) { return ScreenText(s).find(text) != std::string::npos; }, deadline);
}

bool WaitQuiet(Term& t, Millis quiet, Millis deadline) {
  auto end = Clock::now() + deadline;
  auto lastOutput = Clock::now();
  for (;;) {
    auto now = Clock::now();
    if (now - lastOutput >= quiet) return true;
    if (now >= end) return false;
    if (t.outputEnded) return true;
    auto until = std::min(lastOutput + quiet, end);
    if (Pump(t, Remaining(until)) > 0) lastOutput = Clock::now();
  }
}

bool WaitForChange(Term& t, const std::string& before, Millis deadline) {
  return WaitFor(
      t, [&](const Term& s) { return ScreenText(s) != before; }, deadline);
}

bool WriteEscape(Term& t, Millis settle) {
  if (!WriteKeys(t, "\x1b")) return false;
  PumpFor(t, settle);
  return true;
}

std::string CellText(const Term& t, int column, int row) {
  VTermScreenCell cell;
  VTermPos pos = {row - 1, column - 1};
  if (t.screen == nullptr || row < 1 || row > t.rows || column < 1 || column > t.columns ||
      !vterm_screen_get_cell(t.screen, pos, &cell) || cell.chars[0] == 0 ||
      cell.chars[0] == static_cast<uint32_t>(-1))
    return " ";
  std::string out;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
    AppendUtf8(out, cell.chars[i]);
  return out;
}

std::string TextAt(const Term& t, int column, int row, int length) {
  std::string out;
  for (int c = column; c < column + length; ++c) out += CellText(t, c, row);
  return out;
}

std::string RowText(const Term& t, int row) {
  return TextAt(t, 1, row, t.columns);
}

std::string ScreenText(const Term& t) {
  std::string out;
  for (int r = 1; r <= t.rows; ++r) {
    if (r > 1) out += '\n';
    out += RowText(t, r);
  }
  return out;
}

std::string ScreenDump(const Term& t) {
  std::ostringstream out;
  out << "screen (cursor at column " << CursorColumn(t) << ", row " << CursorRow(t)
      << (t.cursorVisible ? ", visible" : ", hidden")
      << (t.altScreen ? ", alternate screen" : ", normal screen") << "):\n";
  out << "    ";
  for (int c = 1; c <= t.columns; ++c) out << (c % 10 == 0 ? char('0' + (c / 10) % 10) : ' ');
  out << "\n    ";
  for (int c = 1; c <= t.columns; ++c) out << char('0' + c % 10);
  out << '\n';
  for (int r = 1; r <= t.rows; ++r) {
    char label[16];
    std::snprintf(label, sizeof label, "%2d |", r);
    out << label << RowText(t, r) << "|\n";
  }
  return out.str();
}

int CursorColumn(const Term& t) {
  if (t.vt == nullptr) return 0;
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(t.vt), &pos);
  return pos.col + 1;
}

int CursorRow(const Term& t) {
  if (t.vt == nullptr) return 0;
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(t.vt), &pos);
  return pos.row + 1;
}

bool CheckExited(Term& t) {
  if (t.exited || t.pid <= 0) return t.exited;
  if (waitpid(t.pid, &t.waitStatus, WNOHANG) == t.pid) t.exited = true;
  return t.exited;
}

bool WaitExit(Term& t, Millis deadline) {
  auto end = Clock::now() + deadline;
  for (;;) {
    if (CheckExited(t) && t.outputEnded) return true;
    if (Clock::now() >= end) return false;
    if (t.outputEnded) {
      poll(nullptr, 0, 5);
      continue;
    }
    Pump(t, std::min(Remaining(end), Millis{20}));
  }
}

int ExitStatus(const Term& t) {
  if (!t.exited || !WIFEXITED(t.waitStatus)) return -1;
  return WEXITSTATUS(t.waitStatus);
}

int EndingSignal(const Term& t) {
  if (!t.exited || !WIFSIGNALED(t.waitStatus)) return 0;
  return WTERMSIG(t.waitStatus);
}

bool LineModeOn(const Term& t) {
  termios modes;
  if (t.master < 0 || tcgetattr(t.master, &modes) != 0) return false;
  tcflag_t wanted = ICANON | ECHO | ISIG;
  return (modes.c_lflag & wanted) == wanted;
}

bool Resize(Term& t, int rows, int columns) {
  winsize size = {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (t.vt == nullptr || ioctl(t.master, TIOCSWINSZ, &size) != 0) return false;
  vterm_set_size(t.vt, rows, columns);
  t.rows = rows;
  t.columns = columns;
  return true;
}

void FeedEmulator(Term& t, std::string_view bytes) {
  if (t.vt != nullptr) vterm_input_write(t.vt, bytes.data(), bytes.size());
}

void HangUp(Term& t) {
  if (t.master >= 0) close(t.master);
  t.master = -1;
  t.outputEnded = true;
}

bool SendSignal(Term& t, int signal) {
  return t.pid > 0 && !t.exited && kill(t.pid, signal) == 0;
}

MemoryUse ReadMemoryUse(const Term& t) {
  MemoryUse use;
  std::ifstream status("/proc/" + std::to_string(t.pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) use.rssKb = std::atol(line.c_str() + 6);
    if (line.rfind("VmHWM:", 0) == 0) use.hwmKb = std::atol(line.c_str() + 6);
  }
  return use;
}

bool ReadFileBytes(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  out = content.str();
  return true;
}

bool WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}
