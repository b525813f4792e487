// Descriptors 0 to 2 closed at start, each case in a child process of its
// own (the test runner's own descriptors stay as they are).
#include "app/descriptors.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <string>

namespace {

struct ClosedCase {
  const char* name;
  bool closed[3];
};

void PrintTo(const ClosedCase& c, std::ostream* os) {
  *os << c.name;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev;
}

// What the child finds wrong, one bit per fault, for its exit status.
int Faults(const ClosedCase& c, const struct stat (&before)[3], const struct stat& null) {
  int faults = 0;
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat now;
    if (fstat(fd, &now) != 0) return 1;  // still closed
    if (!c.closed[fd]) {
      if (!SameFile(now, before[fd])) faults |= 2;
      continue;
    }
    if (!SameFile(now, null)) faults |= 4;
    char byte = 'x';
    if (fd == 2) {  // messages go nowhere, as the user chose
      if (write(fd, &byte, 1) != 1) faults |= 8;
      continue;
    }
    bool failed = fd == 0 ? read(fd, &byte, 1) < 0 : write(fd, &byte, 1) < 0;
    if (!failed || errno != EBADF) faults |= 8;
  }
  int next = open("/dev/null", O_RDONLY);
  if (next < 3) faults |= 16;
  return faults;
}

// In the child: closes the case's descriptors, opens them again and ends
// with the faults found as its exit status.
[[noreturn]] void CloseOpenAndCheck(const ClosedCase& c) {
  struct stat before[3];
  struct stat null;
  for (int fd = 0; fd <= 2; ++fd) fstat(fd, &before[fd]);
  stat("/dev/null", &null);
  for (int fd = 0; fd <= 2; ++fd)
    if (c.closed[fd]) close(fd);
  if (!OpenClosedStandardDescriptors()) std::_Exit(32);
  std::_Exit(Faults(c, before, null));
}

class ClosedAtStart : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedAtStart, EachIsOpenedOnNullTheOtherWayRound) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CloseOpenAndCheck(GetParam()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ClosedAtStart,
                         ::testing::Values(ClosedCase{"None", {false, false, false}},
                                           ClosedCase{"Input", {true, false, false}},
                                           ClosedCase{"Output", {false, true, false}},
                                           ClosedCase{"Errors", {false, false, true}},
                                           ClosedCase{"InputAndOutput", {true, true, false}},
                                           ClosedCase{"OutputAndErrors", {false, true, true}},
                                           ClosedCase{"All", {true, true, true}}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
