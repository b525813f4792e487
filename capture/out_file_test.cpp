// Rows on a pipe reach its reader as they are made; a file keeps large writes.
#include "capture/out_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "capture/csv.h"
#include "capture/outputs.h"
#include "capture/stats.h"
#include "testing/temp_dir.h"

namespace {

CsvRow RowOf(uint64_t index) {
  return CsvRow{index, static_cast<int64_t>(index) * 1000, 1, 3, 4, 0.000153, 32769, 0};
}

// What the pipe holds now, without waiting.
std::string Drain(int fd) {
  std::string got;
  char block[4096];
  for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) got.append(block, n);
  return got;
}

TEST(OutFile, APipeGetsEachRowWhole) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
  static OutFile out;
  UseOutFd(out, ends[1]);
  EXPECT_TRUE(out.stream);
  WriteRow(out, RowFormat::kCsv, RowOf(0));
  EndRecord(out);
  std::string first = Drain(ends[0]);
  EXPECT_EQ(first, "0,0.000000000,1,3,4,0.000153,32769,0,,\n") << "the first row at once";
  // However fast the rows come, the reader gets whole rows, and all of them
  // at the end.
  std::string rest;
  for (uint64_t i = 1; i < 2000; ++i) {
    WriteRow(out, RowFormat::kCsv, RowOf(i));
    EndRecord(out);
    rest += Drain(ends[0]);
    ASSERT_TRUE(rest.empty() || rest.back() == '\n') << "a row cut at " << i;
  }
  ASSERT_TRUE(FlushOut(out));
  rest += Drain(ends[0]);
  EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 1999);
  close(ends[0]);
  close(ends[1]);
}

// Every format's header reaches a pipe's reader at once, not only the
// separated values': a WAV's too, before its first sample.
TEST(OutFile, APipeGetsEveryFormatsHeaderAtOnce) {
  for (const char* id : {"csv", "wav", "sr"}) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
    static Outputs outputs;
    UseOutFd(outputs.rows, ends[1]);
    outputs.rowsModule = FindOutputModule(id);
    outputs.rowsName = "-";
    InputList inputs;
    inputs.inputs[0] = Input{1, 3};
    inputs.count = 1;
    StartRows(outputs,
              RowsHeader{"q47-sim capture 1.0", "2027-01-02T00:00:00Z", 600, 4, &inputs, 100},
              true);
    std::string header = Drain(ends[0]);
    if (std::string(id) == "sr") {
      EXPECT_EQ(header, "") << "a session is a zip, written whole at the end";
    } else {
      EXPECT_NE(header, "") << id;
    }
    if (std::string(id) == "wav") {
      EXPECT_EQ(header.substr(0, 4), "RIFF");
    }
    CloseRows(outputs);
    close(ends[0]);
    close(ends[1]);
  }
}

TEST(OutFile, AFileKeepsItsRowsForOneLargeWrite) {
  std::string dir = MakeTempDir("q47-out-");
  static OutFile out;
  ASSERT_TRUE(OpenOutFile(out, (dir + "/r.csv").c_str()));
  EXPECT_FALSE(out.stream);
  for (uint64_t i = 0; i < 10; ++i) WriteRow(out, RowFormat::kCsv, RowOf(i));
  EXPECT_EQ(out.written, 0) << "nothing written before the buffer fills or the end";
  EXPECT_TRUE(CloseOutFile(out));
  RemoveTempDir(dir);
}

}  // namespace
