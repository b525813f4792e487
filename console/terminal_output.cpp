/*
 * Pushes buffered bytes to a descriptor without blocking, keeping the unsent rest for a later
 * call. Send advances `sent` through `pending` and resets both once all is out or a write fails.
 * SendAll repeats it, sleeping in poll between tries.
 */
#include "console/terminal_output.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "console/terminal_signals.h"
#include "posix/clock.h"

bool Send(Output& out) {
  if (out.dead) {
    out.pending.length = out.sent = 0;  // nothing more goes to a terminal that is gone
    return false;
  }
  while (out.sent < out.pending.length) {
    if (ResumePending()) return false;
    // Counted as taken before the write, so that a handler running in
    // between waits for an answer rather than miss one.
    long long offered = static_cast<long long>(out.pending.length - out.sent);
    CountWritten(offered);
    ssize_t n = write(out.fd, out.pending.data + out.sent, out.pending.length - out.sent);
    // Takes back what was not written: 100 offered and 30 taken adds -70, leaving 30 counted.
    CountWritten((n > 0 ? n : 0) - offered);
    if (n > 0) {
      out.sent += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return false;
    out.dead = true;
    out.pending.length = out.sent = 0;
    return false;
  }
  out.pending.length = out.sent = 0;
  return true;
}

bool Sending(const Output& out) {
  return out.sent < out.pending.length;
}

bool QueueDrained(const Output& out) {
  int queued = 0;
  // A failing ioctl counts as drained, so output without such a queue holds nothing up.
  return ioctl(out.fd, TIOCOUTQ, &queued) != 0 || queued == 0;
}

void SendAll(Output& out, long long limit) {
  // A dead output also ends the loop, since Send empties `pending` then.
  while (!Send(out) && Sending(out) && !ResumePending()) {
    long long left = limit - MonotonicNanoseconds();
    if (left <= 0) return;
    pollfd writable{out.fd, POLLOUT, 0};
    // Rounded up: 0.4 ms left would otherwise become a zero timeout and spin.
    poll(&writable, 1, static_cast<int>(left / kMillisecond + 1));
  }
}

int OpenNonBlocking(int fd, int mode, bool& reopened) {
  int again = isatty(fd) ? OpenAgainNonBlocking(fd, mode) : -1;
  reopened = again >= 0;
  return reopened ? again : fd;
}
