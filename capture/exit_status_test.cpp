// The order of the exit statuses: each ending against every one below it,
// so that a swap of any two is seen.
#include "capture/exit_status.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

struct OrderCase {
  RunEnd end;
  int status;
};

TEST(ExitStatus, TheFirstOfTheEndingsInOrderDecides) {
  const OrderCase cases[] = {
      {{true, true, 0, 0, 0}, kExitDone},        {{true, true, 0, 0, 2}, kExitNotJudged},
      {{true, true, 0, 1, 0}, kExitLimitFailed}, {{true, true, 0, 3, 1}, kExitLimitFailed},
      {{true, true, SIGINT, 0, 0}, 130},         {{true, true, SIGTERM, 1, 1}, 143},
      {{true, false, 0, 0, 0}, kExitUsage},      {{true, false, SIGINT, 1, 1}, kExitUsage},
      {{false, true, 0, 0, 0}, kExitBoard},      {{false, false, SIGHUP, 1, 1}, kExitBoard},
  };
  for (const OrderCase& c : cases)
    EXPECT_EQ(ExitStatus(c.end), c.status)
        << c.end.boardAnswered << c.end.outputsWritten << " signal " << c.end.signal << " failed "
        << c.end.limitsFailed << " not judged " << c.end.notJudged;
}

}  // namespace
