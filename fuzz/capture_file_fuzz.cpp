// Any bytes as a file given to --from: reading never crashes, and every row
// it passes on is one a capture can have written (each field in its range,
// the volts those of the code, indexes rising, times never running back).
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "board/board.h"
#include "capture/capture_file.h"
#include "capture/stats.h"
#include "config/settings.h"

// The board code linked for its address check reads no settings here.
Settings settings;

namespace {

char path[80];

struct Seen {
  bool any;
  CsvRow last;
};

void Check(bool good, const char* what) {
  if (good) return;
  std::fprintf(stderr, "a row passed on with %s\n", what);
  std::abort();
}

bool CheckRow(void* context, const CsvRow& row) {
  Seen& seen = *static_cast<Seen*>(context);
  Check(row.channel >= 0 && row.channel <= 3, "a channel out of range");
  Check(row.subChannel >= 0 && row.subChannel <= 15, "a sub-channel out of range");
  Check(row.averaging >= 1 && row.averaging <= 256, "an averaging out of range");
  Check(row.digitalInput == 0 || row.digitalInput == 1, "a digital input out of range");
  Check(row.startNs >= 0 && row.startNs <= kLatestRecordSeconds * 1000000000, "a bad start");
  Check(row.endNs == kUnknownEnd || row.endNs >= row.startNs, "an end before its start");
  if (row.code == kNoCode) {
    Check(row.volts == kTimeoutVolts, "a time-out not at -10 V");
  } else {
    Check(row.code >= 0 && row.code < kCodes, "a code out of range");
    Check(std::isfinite(row.volts) && CodeOfVolts(row.volts) == row.code, "volts not the code's");
  }
  double exact = ExactCodeOf(row);
  Check(exact == kNoExactCode || (row.code != kNoCode && static_cast<int>(exact) == row.code),
        "a code sum whose mean is not the code");
  if (seen.any) {
    Check(row.index > seen.last.index, "an index not rising");
    Check(row.startNs >= seen.last.startNs, "a time running backwards");
  }
  seen.any = true;
  seen.last = row;
  return true;
}

void RemoveFile() {
  unlink(path);
}

}  // namespace

// The file lives in memory where there is room for one, removed at the end.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::snprintf(path, sizeof path, "%s/q47-from-fuzz-%d", dir, static_cast<int>(getpid()));
  std::atexit(RemoveFile);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size) || close(fd) != 0) std::abort();
  FileFacts facts;
  Seen seen{false, CsvRow{}};
  char error[600];
  if (ReadCaptureFile(path, facts, CheckRow, &seen, error, sizeof error)) {
    Check(facts.rate >= 0.0 && facts.rate <= 1e6, "a header rate out of range");
  }
  return 0;
}
