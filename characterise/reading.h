// One reading as the characterisations see it, from the board or a file.
#pragma once

#include <cstdint>

struct CharReading {
  double seconds;  // since the start of the run
  int channel;
  int subChannel;
  int averaging;
  int code;  // 0 to 65535, or kNoCode for a time-out
  int digitalInput;
  double endSeconds = -1.0;  // when it ended, since the start of the run; below 0 not known
  // The exact mean code, the conversions' sum over the averaging (`code` is
  // it rounded down); below 0 not known (a time-out, a file without sums).
  double exactCode = -1.0;
};
