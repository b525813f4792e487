/*
 * Carries bytes between a program on a pty and the terminal emulator as a line with a set rate and
 * one-way delay would. Output read from the pty is held in `ahead` until due if there is a delay,
 * then fed to the emulator; keys and the emulator's answers go the other way through SendKeys and
 * the `back` queue. Nothing moves in the background: queued bytes travel only while a pump
 * function runs, so callers must keep pumping. StartLink comes first and resets the queues and the
 * pacing state, and StopLink ends the program.
 */
#include "bench/link.h"

#include <time.h>

#include <algorithm>

namespace {

using Seconds = std::chrono::duration<double>;

constexpr MeasureClock::duration kPiece = std::chrono::milliseconds(1);
constexpr double kIdleCreditSeconds = 0.002;

// Rounded up, so that a wait does not end just short of `t` and spin on zero waits: 0.3 ms left
// gives 1.
int MillisUntil(MeasureClock::time_point t) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(t - MeasureClock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// A signal can end the sleep early; the pump loops look at the clock again afterwards.
void SleepUntil(MeasureClock::time_point t) {
  auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(t - MeasureClock::now());
  if (left.count() <= 0) return;
  timespec ts = {static_cast<time_t>(left.count() / 1000000000), left.count() % 1000000000};
  nanosleep(&ts, nullptr);
}

MeasureClock::duration TimeFor(const Link& l, double bytes) {
  return std::chrono::duration_cast<MeasureClock::duration>(Seconds(bytes / l.rate));
}

// The bytes a piece may hold: about a millisecond's worth, at least one.
double PieceBytes(const Link& l) {
  // At 30 bytes a second a millisecond is worth 0.03 bytes; without the floor of one, PumpPaced
  // would ask for reads of zero bytes.
  return std::max(1.0, l.rate * Seconds(kPiece).count());
}

void Credit(Link& l, MeasureClock::time_point now) {
  l.credit += l.rate * Seconds(now - l.credited).count();
  // Idle time earns at most 2 ms of output, 23.04 bytes at 11520 a second, so a pause is not
  // followed by a burst. The cap is never below one piece, or PumpPaced would wait for ever at
  // slow rates.
  l.credit = std::min(l.credit, std::max(PieceBytes(l), l.rate * kIdleCreditSeconds));
  l.credited = now;
}

void SendDue(Link& l) {
  MeasureClock::time_point now = MeasureClock::now();
  while (!l.back.empty() && l.back.front().due <= now) {
    WriteKeys(l.term, l.back.front().bytes);
    l.back.pop_front();
  }
}

// When the next thing due either way must go on, or `end` if sooner.
MeasureClock::time_point NextWake(const Link& l, MeasureClock::time_point end) {
  if (!l.back.empty()) end = std::min(end, l.back.front().due);
  if (!l.ahead.empty()) end = std::min(end, l.ahead.front().due);
  return end;
}

void Arrive(Link& l, const char* bytes, size_t length) {
  FeedEmulator(l.term, std::string_view(bytes, length));
  l.term.bytesRead += length;
  ScanBytes(l.scan, bytes, length);
  // Answers travel back over the link like typed keys; with `answers` off they are dropped.
  if (!l.term.replies.empty()) {
    if (l.answers) SendKeys(l, l.term.replies);
    l.term.replies.clear();
  }
  if (l.onOutput) l.onOutput();
}

void ArriveDue(Link& l) {
  MeasureClock::time_point now = MeasureClock::now();
  while (!l.ahead.empty() && l.ahead.front().due <= now) {
    // Taken off the queue before Arrive, which runs the caller's `onOutput`.
    Link::Sending arriving = std::move(l.ahead.front());
    l.ahead.pop_front();
    Arrive(l, arriving.bytes.data(), arriving.bytes.size());
  }
}

// Output taken from the pty: at the emulator now, or after the delay.
void Take(Link& l, const char* bytes, size_t length) {
  if (l.delay.count() <= 0) {
    Arrive(l, bytes, length);
    return;
  }
  l.ahead.push_back({MeasureClock::now() + l.delay, std::string(bytes, length)});
}

// Reads at most `limit` bytes, waiting up to `waitMs` for the first.
size_t ReadPiece(Link& l, size_t limit, int waitMs) {
  static char buffer[1 << 16];
  size_t n = ReadPty(l.term.child, buffer, std::min(limit, sizeof buffer), waitMs);
  if (n > 0) Take(l, buffer, n);
  return n;
}

// Rate 0 with a delay: all the pty gives is taken at once, and goes on
// each way when due.
size_t PumpDelayed(Link& l, MeasureClock::time_point end) {
  size_t total = 0;
  for (;;) {
    SendDue(l);
    ArriveDue(l);
    if (l.term.child.outputEnded) {  // what is on its way still arrives
      if (l.ahead.empty() || MeasureClock::now() >= end) return total;
      SleepUntil(NextWake(l, end));
      continue;
    }
    // Only the first bytes are waited for, and no longer than until the next queued piece is due.
    int wait = total > 0 ? 0 : MillisUntil(NextWake(l, end));
    size_t n = ReadPiece(l, SIZE_MAX, wait);
    total += n;
    if (n == 0 && (total > 0 || MeasureClock::now() >= end)) return total;
  }
}

size_t PumpFast(Link& l, MeasureClock::time_point end) {
  size_t total = ReadPiece(l, SIZE_MAX, MillisUntil(end));
  if (total == 0) return 0;
  for (size_t n = ReadPiece(l, SIZE_MAX, 0); n > 0; n = ReadPiece(l, SIZE_MAX, 0)) total += n;
  return total;
}

// Reads only against earned credit. At 11520 bytes a second a full credit of 23.04 allows a read
// of 23; the 0.04 left is kept, and the next piece of 11.52 is about 1 ms away.
size_t PumpPaced(Link& l, MeasureClock::time_point end) {
  size_t total = 0;
  for (;;) {
    SendDue(l);
    ArriveDue(l);
    MeasureClock::time_point now = MeasureClock::now();
    Credit(l, now);
    if (l.credit < PieceBytes(l)) {
      if (total > 0 || now >= end) return total;
      SleepUntil(std::min(NextWake(l, end), now + TimeFor(l, PieceBytes(l) - l.credit)));
      continue;
    }
    int wait = total > 0 ? 0 : MillisUntil(NextWake(l, end));
    size_t n = ReadPiece(l, static_cast<size_t>(l.credit), wait);
    l.credit -= static_cast<double>(n);
    total += n;
    if (n == 0 && (total > 0 || MeasureClock::now() >= end || l.term.child.outputEnded))
      return total;
  }
}

int MillisSince(MeasureClock::time_point start) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(MeasureClock::now() - start).count());
}

// The serial line speed of `rate` bytes a second, ten bits a byte; 0 where
// it is none of these.
speed_t LineSpeed(double rate) {
  static const struct {
    double rate;
    speed_t code;
  } kSpeeds[] = {{30, B300},     {120, B1200},   {240, B2400},   {480, B4800},    {960, B9600},
                 {1920, B19200}, {3840, B38400}, {5760, B57600}, {11520, B115200}};
  for (const auto& s : kSpeeds) {
    if (s.rate == rate) return s.code;
  }
  return 0;
}

}  // namespace

bool StartLink(Link& l, double rate, const std::vector<std::string>& argv, const std::string& dir,
               const std::vector<std::string>& env) {
  l.rate = rate;
  l.ahead.clear();
  l.back.clear();
  l.credit = 0;
  l.credited = l.backFree = MeasureClock::now();
  // The caller sets `rows`, `columns` and `saysSpeed` before this call.
  if (!StartProgram(l.term, argv, dir, l.rows, l.columns, env, l.saysSpeed ? LineSpeed(rate) : 0))
    return false;
  l.term.holdReplies = true;
  return true;
}

void SendKeys(Link& l, std::string_view keys) {
  if (l.rate <= 0 && l.delay.count() <= 0) {
    WriteKeys(l.term, keys);
    return;
  }
  // Keys queue behind those still being sent: at 960 bytes a second, two calls of 96 bytes made
  // together are due after 100 and 200 ms, plus the delay.
  MeasureClock::time_point start = std::max(MeasureClock::now(), l.backFree);
  l.backFree = l.rate > 0 ? start + TimeFor(l, static_cast<double>(keys.size())) : start;
  l.back.push_back({l.backFree + l.delay, std::string(keys)});
}

size_t PumpLink(Link& l, int waitMs) {
  MeasureClock::time_point end = MeasureClock::now() + std::chrono::milliseconds(waitMs);
  if (l.rate > 0) return PumpPaced(l, end);
  return l.delay.count() > 0 ? PumpDelayed(l, end) : PumpFast(l, end);
}

bool PumpUntil(Link& l, const std::function<bool()>& done, int deadlineMs) {
  MeasureClock::time_point start = MeasureClock::now();
  while (!done()) {
    int left = deadlineMs - MillisSince(start);
    // After the program's output ends, pieces still in `ahead` may yet satisfy `done`.
    if (left <= 0 || (l.term.child.outputEnded && l.ahead.empty())) return done();
    PumpLink(l, std::min(left, 50));
  }
  return true;
}

// Quiet is judged by bytes taken from the pty, not by their arrival at the emulator.
void PumpQuiet(Link& l, int quietMs, int deadlineMs) {
  MeasureClock::time_point start = MeasureClock::now();
  MeasureClock::time_point last = start;
  while (MillisSince(last) < quietMs && MillisSince(start) < deadlineMs &&
         !l.term.child.outputEnded)
    if (PumpLink(l, 5) > 0) last = MeasureClock::now();
}

void PumpFor(Link& l, int ms) {
  MeasureClock::time_point start = MeasureClock::now();
  // The clock may pass the deadline between the two checks, hence at least 1 ms.
  while (MillisSince(start) < ms && !l.term.child.outputEnded)
    PumpLink(l, std::max(1, ms - MillisSince(start)));
}

bool StopLink(Link& l, int deadlineMs) {
  MeasureClock::time_point start = MeasureClock::now();
  bool byItself = false;
  while (!byItself && MillisSince(start) < deadlineMs) {
    // Output is still drained while waiting, since a program blocked on a full pty could not exit.
    PumpLink(l, 10);
    byItself = CheckExited(l.term);
  }
  StopProgram(l.term);
  return byItself;
}
