/*
 * Runs one child at a time on a pseudo-terminal and keeps everything it writes in `output`, which
 * only grows until Stop. WaitFor, ReadFor and WaitExit take input through ReadSome, which also
 * notes when each status request arrived and answers those that are due. `seen` is an offset into
 * `output` and `answered` an index into `requestsSeen`, so Stop resets all four together.
 */
#include "testing/pty_console_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

const std::string kRestore = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[H\x1b[2J\x1b[?1049l";
const std::string kStatusRequest = "\x1b[5n";
const std::string kStatusAnswer = "\x1b[0n";
const char kUnknownTerm[] = "q47-test-terminal";

std::size_t Count(const std::string& text, const std::string& part, std::size_t from) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part, from); at != std::string::npos;
       at = text.find(part, at + part.size()))
    ++count;
  return count;
}

namespace {

void NoCoreDumps() {
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

}  // namespace

void PtyConsoleTest::TearDown() {
  StopPtyChild(pty);
  if (slave >= 0) close(slave);
  slave = -1;
}

void PtyConsoleTest::Stop() {
  TearDown();
  output.clear();
  seen = 0;
  answered = 0;
  requestsSeen.clear();
}

void PtyConsoleTest::Start(void (*body)(), unsigned short columns, unsigned short rows,
                           const char* term) {
  auto child_body = [body, term] {
    NoCoreDumps();
    setenv("TERM", term, 1);
    body();
  };
  ASSERT_TRUE(StartPtyCall(pty, child_body, rows, columns));
  // Taken from the start, not read here, as the child may already have changed the modes.
  before = pty.startModes;
  // O_NOCTTY keeps this terminal from becoming the test's own controlling terminal.
  slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
}

bool PtyConsoleTest::WaitFor(const std::string& text) {
  auto end = Clock::now() + kPatience;
  for (;;) {
    std::size_t found = output.find(text, seen);
    if (found != std::string::npos) {
      // Moving past the match means a second wait for the same text needs a new occurrence.
      seen = found + text.size();
      return true;
    }
    if (!ReadSome(end)) return false;
  }
}

bool PtyConsoleTest::ReadSome(Clock::time_point end) {
  auto left = std::chrono::duration_cast<Millis>(end - Clock::now());
  if (left.count() <= 0) return false;
  bool forAnswer = false;  // woken early for an answer that is due
  if (answering && answered < requestsSeen.size()) {
    auto due =
        std::chrono::duration_cast<Millis>(requestsSeen[answered] + answerDelay - Clock::now());
    forAnswer = due < left;
    // With 5000 ms left and an answer due in 40, the read waits 40; an overdue answer still gets a
    // 1 ms read.
    if (forAnswer) left = due < Millis(1) ? Millis(1) : due;
  }
  char bytes[4096];
  std::size_t n = ReadPty(pty, bytes, sizeof bytes, static_cast<int>(left.count()));
  // Counting over the whole of `output`, before and after, finds a request split between two
  // reads.
  std::size_t known = Count(output, kStatusRequest);
  output.append(bytes, n);
  for (std::size_t r = Count(output, kStatusRequest); r > known; --r)
    requestsSeen.push_back(Clock::now());
  if (answering) AnswerRequests();
  // Waking for an answer returns true even without bytes, or WaitFor would take it for the
  // deadline.
  return n > 0 || (forAnswer && Clock::now() < end);
}

void PtyConsoleTest::AnswerRequests() {
  std::size_t requests = Count(output, kStatusRequest);
  while (requestsSeen.size() < requests)
    requestsSeen.push_back(Clock::now());  // seen before answering
  // Answers go out in order of arrival, stopping at the first not yet due.
  for (; answered < requests && requestsSeen[answered] + answerDelay <= Clock::now(); ++answered)
    Type(kStatusAnswer);
}

void PtyConsoleTest::ReadFor(Millis span) {
  auto end = Clock::now() + span;
  while (Clock::now() < end) ReadSome(end);
}

void PtyConsoleTest::Type(const std::string& keys) {
  ASSERT_TRUE(WritePty(pty, keys));
}

bool PtyConsoleTest::WaitOutputStalled() {
  auto end = Clock::now() + kPatience;
  while (Clock::now() < end) {
    pollfd writable{slave, POLLOUT, 0};
    // With a zero timeout, 0 means not writable at this moment.
    if (poll(&writable, 1, 0) == 0) return true;
    usleep(10'000);
  }
  return false;
}

int PtyConsoleTest::WaitExit(bool reading) {
  auto end = Clock::now() + kPatience;
  while (Clock::now() < end) {
    if (ReapPtyChild(pty)) return pty.waitStatus;
    // Reading lets a child blocked on a full output queue go on to its end.
    if (!reading || master < 0 || !ReadSome(Clock::now() + Millis(10))) {
      pollfd none{-1, 0, 0};
      // poll ignores a negative descriptor, so this is a 10 ms pause that keeps the loop from
      // spinning.
      poll(&none, 1, 10);
    }
  }
  return -1;
}

void PtyConsoleTest::ExpectTerminalAsBefore() {
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0);
  EXPECT_EQ(after.c_line, before.c_line);
  EXPECT_EQ(cfgetispeed(&after), cfgetispeed(&before));
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
}
