#include "console/terminal_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "console/keys.h"
#include "console/terminal_console.h"
#include "console/terminal_signals.h"
#include "posix/clock.h"

namespace {

// A sequence begun waits this long for each next byte (one takes about
// 35 ms at 300 baud, the slowest link), and at most kSequenceWait in all.
constexpr long long kByteWait = 50 * kMillisecond;
constexpr long long kSequenceWait = 1000 * kMillisecond;
// Less than any reading takes (a conversion alone takes about 10 us): key
// tests closer than this have nothing but drawing between them.
constexpr long long kMoment = 8'000;

timespec Span(long long nanoseconds) {
  if (nanoseconds < 0) nanoseconds = 0;
  return timespec{static_cast<time_t>(nanoseconds / 1'000'000'000),
                  static_cast<long>(nanoseconds % 1'000'000'000)};
}

void StartWaiting(Input& in, long long now) {
  if (in.waiting) return;
  in.waiting = true;
  in.started = now;
  in.deadline = now + kEscapeWait;
}

// A byte more came while a sequence waits for its rest: the wait starts
// again for the next byte, within the wait for the whole.
void WaitForNextByte(Input& in, long long now) {
  if (!in.waiting) return;
  long long next = now + kByteWait;
  long long last = in.started + kSequenceWait;
  in.deadline = next < last ? next : last;
}

// The wait for the rest of a sequence is over: decode what is there.
bool SequenceWaitOver(const Input& in, long long now) {
  return in.ended || (in.waiting && now >= in.deadline);
}

void Drop(Input& in, std::size_t at, std::size_t count) {
  std::memmove(in.bytes + at, in.bytes + at + count, in.length - at - count);
  in.length -= count;
  if (at == 0) in.waiting = false;
}

// Takes the terminal's answers out of what came, wherever they stand among
// the keys.
void RemoveAnswers(Console& c) {
  std::size_t at = 0;
  while (at < c.in.length) {
    DecodedKey key = DecodeKey(c.in.bytes + at, c.in.length - at, false);
    if (key.consumed == 0) return;
    if (key.answer) {
      Drop(c.in, at, key.consumed);
      Answered(c.frames, MonotonicNanoseconds());
    } else {
      at += key.consumed;
    }
  }
}

// Takes in what has come: all there is from a terminal, one byte from a pipe
// or file (so nothing is read past what the program uses).
void ReadMore(Console& c) {
  Input& in = c.in;
  std::size_t room = c.term.isTerminal ? sizeof in.bytes - in.length : 1;
  if (room == 0) return;
  ssize_t n = read(in.fd, in.bytes + in.length, room);
  if (n > 0) {
    std::size_t before = in.length;
    in.length += n;
    RemoveAnswers(c);
    // Only bytes that stay (no answers) may be the rest of a sequence begun.
    if (in.length > before) WaitForNextByte(in, MonotonicNanoseconds());
    return;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  in.ended = true;
}

// The terminal's report of synchronised output: 1 to 3 say it has it.
void NoteSyncReport(Terminal& term, int report) {
  term.sync = report >= 1 && report <= 3 ? SyncedOutput::kYes : SyncedOutput::kNo;
}

bool SameModel(const Screen& a, const Screen& b) {
  return std::memcmp(a.cells, b.cells, sizeof a.cells) == 0 && a.column == b.column &&
         a.row == b.row && a.cursorVisible == b.cursorVisible;
}

}  // namespace

void Poll(Console& c, long long timeout) {
  pollfd keyboard{c.in.fd, POLLIN, 0};
  timespec span = Span(timeout);
  if (WaitInput(keyboard, timeout < 0 ? nullptr : &span) > 0) ReadMore(c);
}

bool KeyReady(Console& c, long long now) {
  for (;;) {
    bool final = SequenceWaitOver(c.in, now);
    DecodedKey key = DecodeKey(c.in.bytes, c.in.length, final);
    if (key.consumed == 0) {
      if (c.in.length > 0) StartWaiting(c.in, now);
      return false;
    }
    if (key.count > 0) return true;
    if (key.answer) Answered(c.frames, now);
    if (key.syncReport >= 0) NoteSyncReport(c.term, key.syncReport);
    Drop(c.in, 0, key.consumed);
  }
}

void TakeKey(Input& in, long long now, ConsoleKey& key) {
  DecodedKey decoded = DecodeKey(in.bytes, in.length, SequenceWaitOver(in, now));
  Drop(in, 0, decoded.consumed);
  key.code = decoded.codes[0];
  key.second = decoded.count == 2 ? decoded.codes[1] : -1;
}

long long WaitForRestOfSequence(Console& c, long long now) {
  while (!KeyReady(c, now) && c.in.waiting && !SequenceWaitOver(c.in, now)) {
    Poll(c, c.in.deadline - now);
    now = MonotonicNanoseconds();
  }
  return now;
}

bool OnlyWaitingForAKey(KeyTests& tests, const Screen& model, long long now) {
  if (now - tests.last >= kMoment) {
    tests.hasModel = false;
    return false;
  }
  if (tests.hasModel && SameModel(tests.model, model)) return true;
  tests.model = model;
  tests.hasModel = true;
  return false;
}
