#include "console/frame_pacing.h"

#include "console/terminal_console.h"
#include "console/terminal_signals.h"
#include "console/terminal_window.h"

namespace {

constexpr long long kSilence = 1000 * kMillisecond;  // no answer ever: one that never answers
constexpr long long kAnswerLost = 3000 * kMillisecond;
constexpr long long kAnswerWaitLeast = 500 * kMillisecond;  // at an ending

constexpr char kStatusRequest[] = "\x1b[5n";
constexpr char kSyncQuery[] = "\x1b[?2026$p";  // DECRQM for synchronised output

// The answer to the oldest request is late: lost, or never to come.
// Either way it is then taken for one that does not answer (plain pacing)
// until an answer comes again.
bool GiveUpLateAnswer(Frames& frames, long long now) {
  if (now <= AnswerGivenUpAt(frames)) return false;
  frames.silent = true;
  GiveUpRequests(frames.window, now);
  return true;
}

// Whether this frame asks for an answer: always, but where the terminal
// does not answer (now), only once a second for one that has answered
// before, to see it answer again.
bool AsksWithFrame(const Console& c, long long now) {
  if (!c.term.asks || c.out.closing || !HasRoom(c.frames.window)) return false;
  if (!c.frames.hasAnswered && c.frames.window.count > 0) return false;  // the first is still out
  if (!c.frames.silent) return true;
  return c.frames.hasAnswered && now - c.frames.asked >= kSilence;
}

// How long the answer to a request may take before the handlers and the
// close give it up: a few times the slowest answer seen, at least 500 ms (a
// round trip varies), at most 3 s; 3 s before the first answer.
long long AnswerWait(const Frames& frames) {
  if (!frames.hasAnswered) return kAnswerLost;
  long long wait = 3 * frames.slowest;
  if (wait < kAnswerWaitLeast) return kAnswerWaitLeast;
  return wait < kAnswerLost ? wait : kAnswerLost;
}

}  // namespace

long long AnswerGivenUpAt(const Frames& frames) {
  return OldestSent(frames.window) + (frames.hasAnswered ? kAnswerLost : kSilence);
}

void SendFrameIfDue(Console& c, const Screen& model, long long now, bool urgent) {
  if (Sending(c.out)) return;
  long long start = WrittenBytes();  // this frame's first byte, a repaint's included
  if (c.paintDue) {
    // Resizes and resumes while the terminal took nothing come to one.
    c.paintDue = false;
    PaintWindow(c);
  }
  if (c.notice) return;
  if (!urgent && now < c.frames.next) return;
  bool held = c.frames.window.count > 0 && !c.frames.silent && !GiveUpLateAnswer(c.frames, now);
  long long written = WrittenBytes() + static_cast<long long>(c.out.pending.length - c.out.sent);
  if (held && c.frames.hasAnswered && !WindowOpen(c.frames.window, written)) return;
  // While frames are out unanswered, or no answers pace them (none yet, or
  // none to come), a frame also waits for the kernel's output queue to
  // drain and for the bytes before it to cross at the line's declared speed,
  // so a slow line is never flooded and the screen is never older than the
  // queue takes.
  if ((held || c.frames.silent) && (!QueueDrained(c.out) || now < c.frames.lineFree)) {
    c.frames.next = now + kRetryWrite;
    return;
  }
  if (WindowShown(c, model)) {
    // A painter's picture costs more than a look at the model: while
    // readings run it is looked at again after the interval.
    if (c.painter && !urgent) c.frames.next = now + kFrameInterval;
    return;
  }
  MakeWindowFrame(c, model);
  if (AsksWithFrame(c, now)) {
    // Asked before a status request, the mode's report comes before its
    // answer, which the endings wait for: none reaches the shell.
    if (c.painter && c.term.sync == SyncedOutput::kNotKnown && c.term.caps.asksModes &&
        c.term.caps.beginSync[0] == '\0') {
      Append(c.out.pending, kSyncQuery);
      c.term.sync = SyncedOutput::kAsked;
    }
    // The handlers read the answers still due before giving the terminal
    // back, so the window counts the request before it goes out.
    Append(c.out.pending, kStatusRequest);
    long long end = WrittenBytes() + static_cast<long long>(c.out.pending.length - c.out.sent);
    SetLastRequest(end, now + AnswerWait(c.frames));
    RequestSent(c.frames.window, start, end, now);
    c.frames.asked = now;
  }
  c.frames.next = now + kFrameInterval;
  long long crossing = c.frames.lineFree > now ? c.frames.lineFree : now;
  c.frames.lineFree = crossing + static_cast<long long>(c.out.pending.length) * c.term.nsPerByte;
  Send(c.out);
}

void Answered(Frames& frames, long long now) {
  long long took = RequestAnswered(frames.window, now);
  if (took > frames.slowest) frames.slowest = took < kAnswerLost ? took : kAnswerLost;
  if (frames.silent) GiveUpRequests(frames.window, now);  // the requests while it did not answer
  frames.hasAnswered = true;
  frames.silent = false;
}
