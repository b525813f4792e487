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
  int mostInFlight;
  double windowBytes;
};

// Frames of sizes that vary as a polled screen's do, one made every 20 ms
// when the window lets it go, over `ms` of the link.
RunResult RunLink(const LinkCase& link, long long ms) {
  static const long long kSizes[] = {40, 96, 60, 120, 80, 30, 110};
  FrameWindow w = NewFrameWindow();
  std::deque<long long> answers;  // when each request's answer arrives
  long long written = 0, lineFree = 0, nextFrame = 0;
  int sizeAt = 0, most = 0;
  for (long long now = 0; now < ms * kMs; now += kMs / 4) {
    while (!answers.empty() && answers.front() <= now) {
      RequestAnswered(w, answers.front());
      answers.pop_front();
    }
    if (now < nextFrame || !WindowOpen(w, written)) continue;
    long long bytes = kSizes[sizeAt++ % 7];
    written += bytes;
    RequestSent(w, written, now);
    long long start = std::max(now, lineFree);
    lineFree = start + (link.rate > 0 ? static_cast<long long>(bytes * 1e9 / link.rate) : 0);
    answers.push_back(lineFree + 2 * link.delayMs * kMs);
    most = std::max(most, w.count);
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

// Frames all of one size tell nothing of the rate: one at a time.
TEST(FrameWindowTest, OneFrameAtATimeUntilTheRateIsKnown) {
  FrameWindow w = NewFrameWindow();
  long long written = 0;
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(WindowOpen(w, written));
    written += 50;
    RequestSent(w, written, i * 500 * kMs);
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
  for (int i = 0; i < kRequestsInFlight + 3; ++i) RequestSent(w, (i + 1) * 10, i * kMs);
  EXPECT_EQ(w.count, kRequestsInFlight);
  EXPECT_FALSE(HasRoom(w));
  EXPECT_FALSE(WindowOpen(w, kRequestsInFlight * 10));
  EXPECT_EQ(OldestSent(w), 0);
  EXPECT_EQ(RequestAnswered(w, 100 * kMs), 100 * kMs);
  EXPECT_EQ(OldestSent(w), kMs);
  ForgetRequests(w);
  EXPECT_EQ(w.count, 0);
  EXPECT_TRUE(WindowOpen(w, kRequestsInFlight * 10));
}

}  // namespace
