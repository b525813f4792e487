// Frames in flight on a terminal that answers: each frame ends with a
// device status request, and the answers come back in order. Like a
// transport's window, more than one frame may be out while the bytes not
// yet answered stay within what the link holds on its way (its rate times
// the round trip of its delay alone), so a long link with bandwidth gets a
// frame every interval and a slow one still gets one at a time: there the
// next frame would only wait in the line's queue, older by then than a
// frame made when the last one was taken.
//
// What the answers tell: each round trip is the link's delay plus the time
// its bytes take at the link's rate, and waiting behind earlier bytes only
// adds to it. So the rate comes from the round trips of frames sent with
// every byte before them answered ("alone"), as the slope of round trip
// against size (least squares over the last kAloneSamples of them), and the
// delay from the shortest round trip of any frame less its own bytes' time.
// Until the sizes of the frames sent alone differ enough to give a slope,
// the window holds one frame; and a round trip far longer than the figures
// promise for the bytes that were out (the link has become slower, or was
// misread) puts it back to one frame until they are learnt again.
//
// Answers carry nothing to tell them apart: once requests are given up
// (their answers late beyond the caller's patience, lost, or taken by a
// signal handler), an answer that comes may be one of theirs, taken for a
// newer request's. So for kDoubtful after a give-up the answers pace the
// frames but teach nothing of the link.
//
// A pure record of byte counts and times (monotonic nanoseconds), given by
// the caller: the terminal back end sends, reads and times; tests give the
// numbers of a link.
#pragma once

constexpr int kRequestsInFlight = 128;  // a 2.56 s round trip at a frame every 20 ms
constexpr int kAloneSamples = 16;
constexpr long long kDoubtful = 10'000'000'000;  // ns

struct Request {
  long long end;    // the output's byte count at the request's last byte
  long long own;    // bytes since the request before it (this frame's)
  long long ahead;  // bytes not answered when it went, its own included
  long long sent;   // when
  bool alone;       // every byte before its frame was answered when it went
};

struct SizeSample {
  double bytes;
  double roundTrip;  // nanoseconds
};

struct FrameWindow {
  Request requests[kRequestsInFlight];  // a ring, oldest at `first`
  int first;
  int count;
  long long doubtfulUntil;          // answers before this teach nothing
  long long lastEnd;                // the end of the last request sent
  long long answeredEnd;            // the end of the last request answered
  SizeSample alone[kAloneSamples];  // a ring of the last frames sent alone
  int aloneCount;
  int aloneNext;
  bool hasDelay;
  double delay;      // round trip of the delay alone, ns: the shortest seen
  double nsPerByte;  // the link's time a byte, from the slope; < 0 not known
};

// A window with nothing in flight and nothing known of the link.
FrameWindow NewFrameWindow();

// True when another request can be recorded (the ring has room).
bool HasRoom(const FrameWindow& w);

// Records a request ending at output byte `end`, sent at `now` with a
// frame that began at output byte `start`.
void RequestSent(FrameWindow& w, long long start, long long end, long long now);

// The answer to the oldest request came at `now`: its round trip (ns), or -1
// when none was in flight. The link's figures take it in, unless doubtful.
long long RequestAnswered(FrameWindow& w, long long now);

// The requests in flight are given up at `now`; what was learnt of the link
// stays, and the answers of the next kDoubtful add nothing to it.
void GiveUpRequests(FrameWindow& w, long long now);

// When the oldest request in flight went; only with count > 0.
long long OldestSent(const FrameWindow& w);

// The bytes the link holds on its way: its rate (at most 1 MB/s) times its
// delay; 0 while the rate is not known.
double WindowBytes(const FrameWindow& w);

// The link's time a byte (ns) as learnt from the frames sent alone; 0
// while not known.
double LinkNsPerByte(const FrameWindow& w);

// True when a frame may go with `written` bytes sent so far: nothing in
// flight, or the unanswered bytes within WindowBytes and room for its
// request.
bool WindowOpen(const FrameWindow& w, long long written);
