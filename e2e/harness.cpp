/*
 * Runs a program on a pseudo-terminal and feeds its output to a libvterm emulator, so a caller can
 * send keys and look at the resulting screen. StartProgram sets up the state in Term that the
 * other functions share, and StopProgram releases it. No background thread reads output: the
 * screen advances only while a call such as Pump, a wait or WriteKeys is reading. Bytes go from
 * the pty through ReadOnce to FeedEmulator, and the emulator's callbacks update the flags in Term
 * or send replies back. Rows and columns count from 1.
 */
#include "e2e/harness.h"

#include <poll.h>
#include <stdlib.h>
#include <vterm.h>

#include <cstdio>
#include <sstream>

namespace {

// The emulator's replies to terminal queries go back to the program.
void ForwardReply(const char* bytes, size_t length, void* user) {
  // This runs inside vterm_input_write, so a reply can be written while output is still being
  // parsed. With holdReplies set, replies pile up in t.replies and the program gets none of them
  // from here.
  Term& t = *static_cast<Term*>(user);
  if (t.holdReplies)
    t.replies.append(bytes, length);
  else
    WriteKeys(t, std::string_view(bytes, length));
}

int OnTermProp(VTermProp prop, VTermValue* value, void* user) {
  Term& t = *static_cast<Term*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) t.cursorVisible = value->boolean;
  if (prop == VTERM_PROP_ALTSCREEN) t.altScreen = value->boolean;
  return 1;
}

// The entries are positional: the fourth slot is settermprop, so OnTermProp must stay there. Null
// slots are events the harness doesn't follow, as it reads cells on demand.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr, nullptr, nullptr, OnTermProp, nullptr, nullptr, nullptr, nullptr,
};

// libvterm keeps the address of t for both callbacks, so the Term must stay at the same place in
// memory until StopProgram.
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

// Reads once from the master if anything is there within `wait`; feeds the
// emulator. Returns the bytes read.
size_t ReadOnce(Term& t, Millis wait) {
  char buffer[16384];
  size_t n = ReadPty(t.child, buffer, sizeof buffer, static_cast<int>(wait.count()));
  if (n > 0) FeedEmulator(t, std::string_view(buffer, n));
  t.bytesRead += n;
  return n;
}

// Clamped at zero so that a passed deadline turns into a read without waiting, not a negative
// timeout.
Millis Remaining(Clock::time_point end) {
  auto left = std::chrono::duration_cast<Millis>(end - Clock::now());
  return left.count() < 0 ? Millis{0} : left;
}

// Encodes one code point in one to four bytes, six low bits per trailing byte. For example 0xE9
// gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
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
                  int columns, const std::vector<std::string>& env, speed_t speed) {
  if (argv.empty()) return false;
  t = Term{};
  t.rows = rows;
  t.columns = columns;
  if (!StartEmulator(t, rows, columns)) {
    std::fprintf(stderr, "harness: vterm_new failed\n");
    return false;
  }
  if (StartPtyChild(t.child, argv, dir, rows, columns, env, speed)) return true;
  // The emulator already exists when the child fails to start, so it is freed here.
  StopProgram(t);
  return false;
}

void StopProgram(Term& t) {
  StopPtyChild(t.child);
  // The screen belongs to the VTerm and goes with it. Clearing both pointers makes a second stop
  // skip the free and lets later screen reads return blanks.
  if (t.vt != nullptr) vterm_free(t.vt);
  t.vt = nullptr;
  t.screen = nullptr;
}

bool WriteKeys(Term& t, std::string_view bytes) {
  // While the program is not reading, keep taking its output so it can go on.
  bool ok = WritePty(t.child, bytes, [&t] { ReadOnce(t, Millis{0}); });
  // Emulator replies that aren't held also come through here, so they count in bytesWritten along
  // with the keys.
  if (ok) t.bytesWritten += bytes.size();
  return ok;
}

// Only the first read waits; the rest drain what is already there. `wait` therefore doesn't limit
// the total time if output keeps coming.
size_t Pump(Term& t, Millis wait) {
  size_t total = ReadOnce(t, wait);
  if (total == 0) return 0;
  for (size_t n = ReadOnce(t, Millis{0}); n > 0; n = ReadOnce(t, Millis{0})) total += n;
  return total;
}

void PumpFor(Term& t, Millis duration) {
  auto end = Clock::now() + duration;
  while (Clock::now() < end && !t.child.outputEnded) Pump(t, Remaining(end));
}

// The condition is tested before any reading, so one that already holds succeeds even with a zero
// deadline. The end of output stops the wait early, since the screen can't change any more.
bool WaitFor(Term& t, const std::function<bool(const Term&)>& done, Millis deadline) {
  auto end = Clock::now() + deadline;
  while (!done(t)) {
    if (t.child.outputEnded || Clock::now() >= end) return done(t);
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
    if (t.child.outputEnded) return true;
    // Wakes at whichever comes first. With quiet 100 ms, deadline 1000 ms and last output at 950
    // ms, it waits until 1000 and returns false, as only 50 ms were quiet.
    auto until = std::min(lastOutput + quiet, end);
    if (Pump(t, Remaining(until)) > 0) lastOutput = Clock::now();
  }
}

// `before` must be a ScreenText result taken before the action. Only text is compared, so a cursor
// move or a colour change alone doesn't end the wait.
bool WaitForChange(Term& t, const std::string& before, Millis deadline) {
  return WaitFor(
      t, [&](const Term& s) { return ScreenText(s) != before; }, deadline);
}

bool WriteEscape(Term& t, Millis settle) {
  if (!WriteKeys(t, "\x1b")) return false;
  // The pause keeps the next key apart from the Esc byte; sent together, they could be taken for
  // one escape sequence.
  PumpFor(t, settle);
  return true;
}

std::string CellText(const Term& t, int column, int row) {
  VTermScreenCell cell;
  // libvterm counts from 0, so column 1, row 1 becomes {0, 0}.
  VTermPos pos = {row - 1, column - 1};
  // Blank cells and positions off the screen read as a space, which keeps columns aligned. The
  // value -1 marks the second half of a wide character, so such a character reads as itself plus a
  // space.
  if (t.screen == nullptr || row < 1 || row > t.rows || column < 1 || column > t.columns ||
      !vterm_screen_get_cell(t.screen, pos, &cell) || cell.chars[0] == 0 ||
      cell.chars[0] == static_cast<uint32_t>(-1))
    return " ";
  std::string out;
  // A cell may hold a base character followed by combining marks; the list ends at a zero unless
  // it is full.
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
  // Tens digits stand above the units row: column 20 shows 2 over 0. The four leading spaces match
  // the width of the "%2d |" label.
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

// Returns 0 when there is no emulator, which can't be mistaken for a real column.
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
  return ReapPtyChild(t.child);
}

bool WaitExit(Term& t, Millis deadline) {
  auto end = Clock::now() + deadline;
  for (;;) {
    // Both conditions are needed: an exited program may have left output unread, and output can
    // end before the child is reaped.
    if (CheckExited(t) && t.child.outputEnded) return true;
    if (Clock::now() >= end) return false;
    if (t.child.outputEnded) {
      // With no output left to wait for, this sleeps 5 ms between checks instead of spinning.
      poll(nullptr, 0, 5);
      continue;
    }
    // The 20 ms cap makes the loop check for exit again even when the program prints nothing.
    Pump(t, std::min(Remaining(end), Millis{20}));
  }
}

int ExitStatus(const Term& t) {
  return PtyExitStatus(t.child);
}

int EndingSignal(const Term& t) {
  return PtyEndingSignal(t.child);
}

bool LineModeOn(const Term& t) {
  return PtyLineModeOn(t.child);
}

bool Resize(Term& t, int rows, int columns) {
  // The pty is resized first; if that fails, the emulator and the stored size keep their old,
  // matching values.
  if (t.vt == nullptr || !ResizePty(t.child, rows, columns)) return false;
  vterm_set_size(t.vt, rows, columns);
  t.rows = rows;
  t.columns = columns;
  return true;
}

void FeedEmulator(Term& t, std::string_view bytes) {
  if (t.vt != nullptr) vterm_input_write(t.vt, bytes.data(), bytes.size());
}

void HangUp(Term& t) {
  HangUpPty(t.child);
}

bool SendSignal(Term& t, int signal) {
  return SignalPtyChild(t.child, signal);
}

MemoryUse ReadMemoryUse(const Term& t) {
  return ReadMemoryUse(t.child.pid);
}
