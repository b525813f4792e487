// When a reading's conversions were taken, from its start and end and the
// end of the one before.
#include "characterise/sine_instants.h"

#include <gtest/gtest.h>

namespace {

TEST(SineInstants, TheConversionsOfAReadingStartWithTheCommandBeforeIt) {
  struct Case {
    double previousEnd, start, end;
    int averaging;
    double instant;
  } cases[] = {
      // One conversion: started as the reading before ended, whenever this
      // one began (a wait between them makes its value that much older).
      {10e-6, 12e-6, 24e-6, 1, 10e-6},
      {10e-6, 1e-3, 1.012e-3, 1, 10e-6},
      // Four, 12 us apart: the one before's end, then 12, 24 and 36 us in.
      {0, 1e-6, 49e-6, 4, (0 + 13e-6 + 25e-6 + 37e-6) / 4},
      {0, 0, 0, 0, 0},  // averaging 0 takes one conversion
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.averaging);
    EXPECT_NEAR(ConversionInstant(c.previousEnd, c.start, c.end, c.averaging), c.instant, 1e-15);
  }
}

// Half a conversion's time beyond the median: 6 us at 12 us a conversion.
TEST(SineInstants, InterruptedByHalfAConversionsTime) {
  struct Case {
    double duration, median;
    int averaging;
    bool interrupted;
  } cases[] = {
      {17.9e-6, 12e-6, 1, false},  {18e-6, 12e-6, 1, true},      {5e-3, 12e-6, 1, true},
      {197e-6, 192e-6, 16, false}, {198.1e-6, 192e-6, 16, true}, {18e-6, 12e-6, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    EXPECT_EQ(WasInterrupted(c.duration, c.median, c.averaging), c.interrupted);
  }
}

}  // namespace
