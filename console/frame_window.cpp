#include "console/frame_window.h"

namespace {

// The sizes of the frames sent alone must spread this much (standard
// deviation, bytes) for their round trips to give the link's rate.
constexpr double kLeastSpread = 8;
constexpr int kLeastAloneSamples = 4;
// A link whose size costs no time measurable is taken for one of 1 MB/s
// (1,000 ns a byte): a terminal's link is no faster, and a fast local one
// whose answers come late (a terminal slow to draw) gets a few frames out,
// not a ring full.
constexpr double kLeastNsPerByte = 1000;
// A round trip longer than twice what the figures promise, and this much
// more, says they are wrong.
constexpr double kPromiseMargin = 50e6;

void AddAloneSample(FrameWindow& w, double bytes, double roundTrip) {
  w.alone[w.aloneNext] = SizeSample{bytes, roundTrip};
  w.aloneNext = (w.aloneNext + 1) % kAloneSamples;
  if (w.aloneCount < kAloneSamples) ++w.aloneCount;
}

// The slope of round trip against size over the frames sent alone, ns a
// byte (0 for a link whose size costs nothing); -1 while it is not known.
double Slope(const FrameWindow& w) {
  if (w.aloneCount < kLeastAloneSamples) return -1;
  double n = w.aloneCount, meanBytes = 0, meanTrip = 0;
  for (int i = 0; i < w.aloneCount; ++i) {
    meanBytes += w.alone[i].bytes / n;
    meanTrip += w.alone[i].roundTrip / n;
  }
  double spread = 0, together = 0;
  for (int i = 0; i < w.aloneCount; ++i) {
    double db = w.alone[i].bytes - meanBytes;
    spread += db * db;
    together += db * (w.alone[i].roundTrip - meanTrip);
  }
  if (spread < n * kLeastSpread * kLeastSpread) return -1;
  double slope = together / spread;
  return slope > 0 ? slope : 0;
}

// Waiting behind other bytes only adds to a round trip: the shortest, less
// the frame's own bytes' time, is the delay.
void TakeDelay(FrameWindow& w, const SizeSample& s) {
  if (w.nsPerByte < 0) return;
  double delay = s.roundTrip - s.bytes * w.nsPerByte;
  if (delay < 0) delay = 0;
  if (!w.hasDelay || delay < w.delay) w.delay = delay;
  w.hasDelay = true;
}

// The round trip took far longer than the link's figures promise for the
// bytes that were out when its request went.
bool BrokenPromise(const FrameWindow& w, const Request& r, double roundTrip) {
  if (w.nsPerByte < 0 || !w.hasDelay) return false;
  double perByte = w.nsPerByte > kLeastNsPerByte ? w.nsPerByte : kLeastNsPerByte;
  double promised = w.delay + static_cast<double>(r.ahead) * perByte;
  return roundTrip > 2 * promised + kPromiseMargin;
}

// What was learnt of the link is forgotten: one frame at a time again.
void Unlearn(FrameWindow& w) {
  w.aloneCount = w.aloneNext = 0;
  w.hasDelay = false;
  w.nsPerByte = -1;
}

}  // namespace

FrameWindow NewFrameWindow() {
  FrameWindow w{};
  w.nsPerByte = -1;
  return w;
}

bool HasRoom(const FrameWindow& w) {
  return w.count < kRequestsInFlight;
}

void RequestSent(FrameWindow& w, long long start, long long end, long long now) {
  if (!HasRoom(w)) return;
  Request& r = w.requests[(w.first + w.count) % kRequestsInFlight];
  r = Request{end, end - w.lastEnd, end - w.answeredEnd, now,
              w.count == 0 && start == w.answeredEnd};
  ++w.count;
  w.lastEnd = end;
}

long long RequestAnswered(FrameWindow& w, long long now) {
  if (w.count == 0) return -1;
  const Request r = w.requests[w.first];
  w.first = (w.first + 1) % kRequestsInFlight;
  --w.count;
  w.answeredEnd = r.end;
  long long roundTrip = now - r.sent;
  if (now < w.doubtfulUntil) return roundTrip;
  if (BrokenPromise(w, r, static_cast<double>(roundTrip))) Unlearn(w);
  if (r.alone) {
    AddAloneSample(w, static_cast<double>(r.own), static_cast<double>(roundTrip));
    w.nsPerByte = Slope(w);
    w.hasDelay = false;  // taken again from these frames, at the new slope
    for (int i = 0; i < w.aloneCount; ++i) TakeDelay(w, w.alone[i]);
  } else {
    TakeDelay(w, SizeSample{static_cast<double>(r.own), static_cast<double>(roundTrip)});
  }
  return roundTrip;
}

void GiveUpRequests(FrameWindow& w, long long now) {
  w.first = w.count = 0;
  w.answeredEnd = w.lastEnd;
  w.doubtfulUntil = now + kDoubtful;
}

long long OldestSent(const FrameWindow& w) {
  return w.requests[w.first].sent;
}

double WindowBytes(const FrameWindow& w) {
  if (w.nsPerByte < 0 || !w.hasDelay) return 0;
  return w.delay / (w.nsPerByte > kLeastNsPerByte ? w.nsPerByte : kLeastNsPerByte);
}

double LinkNsPerByte(const FrameWindow& w) {
  return w.nsPerByte > 0 ? w.nsPerByte : 0;
}

bool WindowOpen(const FrameWindow& w, long long written) {
  if (w.count == 0) return true;
  if (!HasRoom(w)) return false;
  return static_cast<double>(written - w.answeredEnd) < WindowBytes(w);
}
