// The pacing of frames. While readings run (KeyPressed) a frame goes at
// most every 20 ms; before a wait for a key or a line, at once, so the
// window then shows the model exactly.
//
// Frames in flight: a frame ends with a device status request (ESC [ 5 n),
// whose answer comes back among the keys and is taken out of them. More
// frames may go before it while the bytes not answered fit what the link
// holds on its way (frame_window.h), the kernel's output queue has drained
// and, on a line that declares a speed below 38,400 baud, the bytes before
// have crossed at that speed: a long link with bandwidth gets a frame every
// 20 ms, a slow line one at a time, each made once the last is taken, so it
// shows a screen about one frame old. Until its first answer, a terminal
// gets frames without requests as its output takes them: the next frame
// waits for the kernel's output queue to drain (TIOCOUTQ) and, on a line
// that declares a speed below 38,400 baud, for the last frame's bytes to
// cross at that speed (a pseudo-terminal's queue shows empty at once, and
// its speed is the only word of the line it gives). A terminal that has
// never answered within 1 s of a request is taken for one that never does:
// no more requests, frames paced by the 20 ms, the queue's draining and the
// declared speed, so a slow line is never flooded. A lost answer is given
// up after 3 s, and the terminal then gets the same plain pacing, with a
// request once a second, until it answers again.
//
// The requests in flight are counted once, in the window; the signal side
// reads that count when a signal gives the terminal back.
#pragma once

#include "console/frame_window.h"
#include "console/screen.h"
#include "posix/clock.h"

constexpr long long kFrameInterval = 20 * kMillisecond;
constexpr long long kRetryWrite = 5 * kMillisecond;  // bytes not yet taken are tried again

struct Frames {
  bool hasAnswered;   // the terminal has answered one
  bool silent;        // taken for a terminal that never answers
  long long slowest;  // the longest an answer took, at most kAnswerLost
  long long asked;    // when the last request went
  FrameWindow window;
  long long lineFree;  // when the bytes sent so far have crossed a line of the declared speed
  long long next;      // no frame before this while readings run
  long long nextAsk;   // KeyPressed asks the terminal again from here
};

struct Console;

// When the answer to the oldest request in flight is given up; only with
// requests in flight.
long long AnswerGivenUpAt(const Frames& frames);

// Sends a frame when one may go: the last one's bytes all taken, the window
// open, the 20 ms since the last over unless `urgent`, and the window not
// showing the model already. A repaint that is due goes first.
void SendFrameIfDue(Console& c, const Screen& model, long long now, bool urgent);

// An answer to the oldest request came at `now`.
void Answered(Frames& frames, long long now);
