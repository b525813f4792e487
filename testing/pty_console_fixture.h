// For the terminal console's tests: a child (a PtyChild) runs console calls
// on a pseudo-terminal's slave side while the test types on the master side
// and reads what the child writes there. The test answers the console's
// device status requests, as real terminals do, unless it sets `answering`
// false.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "testing/pty_child.h"
#include "testing/steady_clock.h"

// What the console writes to give the window back, with the VT100 defaults.
extern const std::string kRestore;
extern const std::string kStatusRequest;
extern const std::string kStatusAnswer;
// A TERM not in the terminfo database: the console uses the VT100 defaults.
extern const char kUnknownTerm[];
constexpr auto kPatience = std::chrono::seconds(5);  // only a limit for a broken console

// How often `part` stands in `text` from `from` on, never overlapping.
std::size_t Count(const std::string& text, const std::string& part, std::size_t from = 0);

class PtyConsoleTest : public testing::Test {
 protected:
  // Kills a child still running and closes both sides.
  void TearDown() override;

  // As TearDown, and forgets what the child wrote and was answered, so that
  // Start may run another.
  void Stop();

  // Runs `body` in a child whose controlling terminal is a new pseudo-
  // terminal (80x24 by default), with no core dumps and with TERM `term`;
  // the terminal's state before is kept in `before`. `slave` is the
  // terminal opened here too, for its modes and queues.
  void Start(void (*body)(), unsigned short columns = 80, unsigned short rows = 24,
             const char* term = kUnknownTerm);

  // Reads the child's output until `text` has come after what was seen.
  bool WaitFor(const std::string& text);

  // Takes in output until the deadline, answering status requests (each
  // `answerDelay` after it came); false when the deadline passed with
  // nothing.
  bool ReadSome(Clock::time_point end);

  // Answers the status requests that came since the last answers.
  void AnswerRequests();

  // Keeps reading for `span`, whatever comes.
  void ReadFor(Millis span);

  void Type(const std::string& keys);

  // Waits until the terminal takes no more output: its queue is full, or
  // it is stopped (Ctrl-S), so the child's writes would wait. False when it
  // still took output at the limit.
  bool WaitOutputStalled();

  // The child's wait status once it ended, -1 when it was still running at
  // the limit. With `reading` false its output is left unread meanwhile.
  int WaitExit(bool reading = true);

  // The terminal's modes, control characters, line discipline and speeds
  // are as `Start` found them.
  void ExpectTerminalAsBefore();

  PtyChild pty;
  int& master = pty.master;
  pid_t& child = pty.pid;
  int slave = -1;
  termios before{};
  std::string output;
  std::size_t seen = 0;
  bool answering = true;
  Millis answerDelay{0};  // a link's round trip: each answer that long after its request
  std::size_t answered = 0;
  std::vector<Clock::time_point> requestsSeen;  // when each request came
};
