#include "console/frame_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <ostream>

namespace {

constexpr long long kMs = 1'000'000;

// A link of `rate` bytes a second (0: no limit) that delays each way by
// `delayMs`: a frame's bytes queue behind those before it, cross at the
// rate, and its answer comes back a delay after its last byte.
struct LinkCase {
  const char* name;
  double rate;
  long long delayMs;
  int leastInFlight;  // the most frames out at once, over the run, at least
  int mostInFlight;   // and at most
};

std::ostream& operator<<(std::ostream& os, const LinkCase& c) {
  return os << c.name;
}

struct RunResult {
  int mostInFlight;  // over the last half of the run
  double windowBytes;
};

// Frames of sizes that vary as a polled screen's do, one made every 20 ms
// when the window lets it go, over `ms` of the link, then `thenMs` of a
// link of `then`'s rate and delay. With `floodsFirst` the frames until the
// first answer go without requests (as a terminal's before it has ever
// answered), queueing on the link ahead of what follows.
RunResult RunLink(const LinkCase& link, long long ms, const LinkCase* then = nullptr,
                  long long thenMs = 0, bool floodsFirst = false) {
  static const long long kSizes[] = {40, 96, 60, 120, 80, 30, 110};
  FrameWindow w = NewFrameWindow();
  std::deque<long long> answers;  // when each request's answer arrives
  long long written = 0, lineFree = 0, nextFrame = 0, end = (ms + thenMs) * kMs;
  int sizeAt = 0, most = 0;
  bool answered = false;
  for (long long now = 0; now < end; now += kMs / 4) {
    const LinkCase& on = now < ms * kMs || !then ? link : *then;
    while (!answers.empty() && answers.front() <= now) {
      RequestAnswered(w, answers.front());
      answers.pop_front();
      answered = true;
    }
    bool flooding = floodsFirst && !answered && w.count > 0;
    if (now < nextFrame || (!flooding && !WindowOpen(w, written))) continue;
    long long start = written, bytes = kSizes[sizeAt++ % 7];
    written += bytes;
    if (!flooding) RequestSent(w, start, written, now);
    long long crossing = std::max(now, lineFree);
    lineFree = crossing + (on.rate > 0 ? static_cast<long long>(bytes * 1e9 / on.rate) : 0);
    if (!flooding) answers.push_back(lineFree + 2 * on.delayMs * kMs);
    if (now >= end / 2) most = std::max(most, w.count);
    nextFrame = now + 20 * kMs;
  }
  return RunResult{most, WindowBytes(w)};
}

class FrameWindowLinkTest : public testing::TestWithParam<LinkCase> {};

// A slow line gets one frame at a time (more would only wait in its
// queue); a long link with bandwidth gets a frame every 20 ms, a round
// trip's worth in flight.
TEST_P(FrameWindowLinkTest, FramesInFlightFitTheLink) {
  const LinkCase& link = GetParam();
  RunResult r = RunLink(link, 10000);
  EXPECT_GE(r.mostInFlight, link.leastInFlight);
  EXPECT_LE(r.mostInFlight, link.mostInFlight);
}

const LinkCase kLinkCases[] = {
    {"Fast", 0, 0, 1, 1},
    {"Serial115200", 11520, 0, 1, 2},
    {"Serial9600", 960, 0, 1, 1},
    {"LongFast", 0, 200, 19, 21},
    {"SatelliteFast", 0, 300, 29, 31},
    // 960 B/s for 400 ms of round trip: 384 bytes on the way, about five
    // of these frames, never the 30 that frames every 20 ms would make.
    {"LongSlow", 960, 200, 3, 6},
};

INSTANTIATE_TEST_SUITE_P(Links, FrameWindowLinkTest, testing::ValuesIn(kLinkCases),
                         [](const testing::TestParamInfo<LinkCase>& row) {
                           return std::string(row.param.name);
                         });

// The window is the link's rate times its delay: 960 B/s and 400 ms of
// round trip hold 384 bytes.
TEST(FrameWindowTest, WindowIsTheRateTimesTheDelay) {
  RunResult r = RunLink(LinkCase{"LongSlow", 960, 200, 0, 0}, 10000);
  EXPECT_NEAR(r.windowBytes, 384, 20);
}

// Bytes that went without requests before the first answer (a terminal
// not known to answer yet) wait ahead on the line: the round trips behind
// them tell nothing of the rate, and a slow line still gets one frame at a
// time once the queue is gone.
TEST(FrameWindowTest, BytesWithoutRequestsAheadDoNotOpenTheWindow) {
  RunResult r = RunLink(LinkCase{"Serial9600", 960, 0, 0, 0}, 20000, nullptr, 0, true);
  EXPECT_EQ(r.mostInFlight, 1);
  EXPECT_LT(r.windowBytes, 40);
}

// A long link that becomes a slow line (a route's change, a link that
// fills): the round trips outgrow what the window promised, and it holds
// one frame again until the new link is learnt.
TEST(FrameWindowTest, LinkThatSlowsDownGetsOneFrameAtATimeAgain) {
  LinkCase slow{"Serial9600", 960, 0, 0, 0};
  RunResult r = RunLink(LinkCase{"LongFast", 0, 200, 0, 0}, 10000, &slow, 30000);
  EXPECT_EQ(r.mostInFlight, 1);
  EXPECT_LT(r.windowBytes, 40);
}

// A frame is alone only when every byte before it was answered. Here each
// request follows a frame that went without one (a terminal paced while it
// did not answer) and has just crossed a 960 B/s line: its round trip is
// its own bytes' time, while the bytes since the last request vary by
// hundreds. Taken for frames sent alone they would show a link whose size
// costs nothing, and open a window of tens of kilobytes onto a slow line.
TEST(FrameWindowTest, FrameBehindBytesWithoutARequestIsNotAlone) {
  FrameWindow w = NewFrameWindow();
  long long written = 0, at = 0;
  for (int i = 0; i < 12; ++i) {
    long long unasked = 100 + (i % 4) * 200;
    written += unasked;
    at += unasked * 1'000'000'000 / 960;  // its time at 960 B/s
    RequestSent(w, written, written + 40, at);
    written += 40;
    at += 42 * kMs;
    RequestAnswered(w, at);
  }
  EXPECT_EQ(WindowBytes(w), 0);
  RequestSent(w, written, written + 40, at);
  EXPECT_FALSE(WindowOpen(w, written + 40));
}

// Frames all of one size tell nothing of the rate: one at a time.
TEST(FrameWindowTest, OneFrameAtATimeUntilTheRateIsKnown) {
  FrameWindow w = NewFrameWindow();
  long long written = 0;
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(WindowOpen(w, written));
    RequestSent(w, written, written + 50, i * 500 * kMs);
    written += 50;
    EXPECT_FALSE(WindowOpen(w, written)) << "frame " << i;
    EXPECT_EQ(RequestAnswered(w, i * 500 * kMs + 400 * kMs), 400 * kMs);
  }
  EXPECT_EQ(WindowBytes(w), 0);
}

// The ring of requests holds kRequestsInFlight; answers come oldest first,
// and given up requests leave the window empty and open.
TEST(FrameWindowTest, RequestsAreAnsweredInOrderWithinTheRing) {
  FrameWindow w = NewFrameWindow();
  EXPECT_EQ(RequestAnswered(w, 0), -1);
  for (int i = 0; i < kRequestsInFlight + 3; ++i) RequestSent(w, i * 10, (i + 1) * 10, i * kMs);
  EXPECT_EQ(w.count, kRequestsInFlight);
  EXPECT_FALSE(HasRoom(w));
  EXPECT_FALSE(WindowOpen(w, kRequestsInFlight * 10));
  EXPECT_EQ(OldestSent(w), 0);
  EXPECT_EQ(RequestAnswered(w, 100 * kMs), 100 * kMs);
  EXPECT_EQ(OldestSent(w), kMs);
  GiveUpRequests(w, 200 * kMs);
  EXPECT_EQ(w.count, 0);
  EXPECT_TRUE(WindowOpen(w, kRequestsInFlight * 10));
}

// Given up requests leave the ring; for kDoubtful after, answers pace but
// teach nothing (one may be a given up request's, taken for a newer one's).
TEST(FrameWindowTest, AnswersAfterAGiveUpTeachNothing) {
  FrameWindow w = NewFrameWindow();
  RequestSent(w, 0, 500, 0);
  GiveUpRequests(w, 1000 * kMs);
  EXPECT_EQ(w.count, 0);
  long long written = 500, at = 2000 * kMs;
  for (int i = 0; i < 20; ++i, at += 100 * kMs) {  // sizes that would give a slope
    long long bytes = 20 + (i % 4) * 40;
    RequestSent(w, written, written + bytes, at);
    written += bytes;
    EXPECT_EQ(RequestAnswered(w, at + 10 * kMs), 10 * kMs);
  }
  EXPECT_EQ(WindowBytes(w), 0) << "learnt from doubtful answers";
  at = 1000 * kMs + kDoubtful;
  for (int i = 0; i < 8; ++i, at += 300 * kMs) {
    long long bytes = 20 + (i % 4) * 40;
    RequestSent(w, written, written + bytes, at);
    written += bytes;
    RequestAnswered(w, at + 200 * kMs);
  }
  EXPECT_GT(WindowBytes(w), 0) << "nothing learnt once the doubt is over";
}

}  // namespace
