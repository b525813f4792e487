// The capture on the fake ports: what reaches the board, a board that is
// not there or stops answering, unwritable files, and no allocation per
// reading.
#include "capture/capture.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <unistd.h>

#include <csignal>
#include <fstream>

#include <sstream>
#include <string>
#include <vector>

#include "board/fake_ports.h"
#include "capture/capture_fixture.h"
#include "testing/allocation_counter.h"

namespace {

constexpr uint16_t kBase = 600;
constexpr uint8_t kReady = 0x02;  // digital input on: bit 0x80 clear

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(CaptureTest, OptionsNameTheInputTheBoardConverts) {
  FakePortStanding(kBase, kReady);
  FakePortStanding(kBase + 1, 0x1234);
  CaptureResult r = Run({"--channel", "2", "--sub-channel", "5", "--averaging", "3", "--readings",
                         "4", "--output", "r.csv"});
  EXPECT_EQ(r.status, kExitDone) << r.err;
  EXPECT_EQ(fakeTrace[0], (PortAccess{kBase, 32, true, 0x25}));  // ADInit
  EXPECT_EQ(FakeCount(kBase, 8, true), 3 * 4);
  for (int i = 0; i < fakeTraceLength; ++i)
    EXPECT_TRUE(!fakeTrace[i].write || fakeTrace[i].value == 0x25u) << i;
  std::vector<std::string> csv = Lines(Read("r.csv"));
  ASSERT_EQ(csv.size(), 8u);
  EXPECT_EQ(csv[0], "# q47 capture " Q47_VERSION);
  EXPECT_EQ(csv[1].substr(0, 10), "# started ");
  EXPECT_EQ(csv[2], "# adc 600, averaging 3, inputs 2/5, rate 0.000");
  EXPECT_EQ(csv[3], "index,seconds,channel,sub_channel,averaging,volts,code,digital_input");
  csv.erase(csv.begin(), csv.begin() + 3);
  // 0x1234 is code 0x9234 = 37428, 0.71106008 V.
  EXPECT_EQ(csv[4].substr(csv[4].find(",2,5,3,")), ",2,5,3,0.711060,37428,1");
  EXPECT_EQ(csv[4].substr(0, 2), "3,");
}

TEST_F(CaptureTest, NoBoardNamesTheAddressAndLeavesTheFilesAsTheyWere) {
  std::ofstream(dir_ + "/r.csv") << "old rows\n";
  CaptureResult r = Run({"--base", "0x228", "--output", "r.csv", "--plot", "p.svg"});
  EXPECT_EQ(r.status, kExitBoard);
  EXPECT_NE(r.err.find("not found at ADC 552"), std::string::npos) << r.err;
  // Detection only: the 32-bit write, the read at base+2, 512 status reads.
  EXPECT_EQ(fakeTraceLength, 1 + 1 + 512);
  EXPECT_EQ(FakeCount(552, 8, true), 0);
  EXPECT_EQ(Read("r.csv"), "old rows\n");
  EXPECT_EQ(access((dir_ + "/p.svg").c_str(), F_OK), -1) << "no plot created";
}

TEST_F(CaptureTest, ABoardThatStopsAnsweringKeepsItsRowsAndEndsWithStatus3) {
  FakePortQueue(kBase, {kReady});        // ADInit
  FakePortRepeat(kBase, kReady, 2 * 5);  // five readings: ready, then the digital input
  FakePortStanding(kBase, 0);            // then never ready again
  FakePortStanding(kBase + 1, 0x0001);
  CaptureResult r = Run({"--readings", "1000", "--output", "r.csv", "--limit", "mean=0+-1"});
  EXPECT_EQ(r.status, kExitBoard);
  EXPECT_NE(r.err.find("ADC 600 stopped answering (16 time-outs)"), std::string::npos) << r.err;
  std::vector<std::string> csv = Lines(Read("r.csv"));
  csv.erase(csv.begin(), csv.begin() + 3);  // the comment lines
  ASSERT_EQ(csv.size(), 1u + 5 + 16);
  EXPECT_EQ(csv[5].substr(csv[5].find(",0,0,1,")), ",0,0,1,0.000153,32769,1");
  // A time-out has no code; the digital input keeps the last reading's state.
  EXPECT_EQ(csv[6].substr(csv[6].find(",0,0,1,")), ",0,0,1,-10.000000,,1");
  EXPECT_NE(r.out.find("readings               5 in"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("time-outs 16"), std::string::npos);
  EXPECT_NE(r.out.find("PASS"), std::string::npos);  // the limits still report what was read
}

TEST_F(CaptureTest, AnUnwritableFileIsNamedBeforeAnyReading) {
  for (const char* option : {"--output", "--plot"}) {
    FakePortsReset();
    FakePortStanding(kBase, kReady);
    CaptureResult r = Run({option, "no/such/dir/file"});
    EXPECT_EQ(r.status, kExitUsage) << option;
    EXPECT_NE(r.err.find("cannot write no/such/dir/file"), std::string::npos) << r.err;
    EXPECT_EQ(FakeCount(kBase, 8, true), 0) << "the probe only: " << option;
  }
}

TEST_F(CaptureTest, QuietLeavesTheLimitsOnly) {
  FakePortStanding(kBase, kReady);
  CaptureResult r =
      Run({"--quiet", "--readings", "10", "--limit", "sigma<=0.001", "--limit", "mean=1+-0.5"});
  EXPECT_EQ(r.status, kExitLimitFailed);
  EXPECT_EQ(r.err, "");  // not even the note that Q47ewin.cfg is missing
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;  // a blank line, then one per limit
  EXPECT_NE(lines[1].find("PASS"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("measured 0.000000 V"), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("FAIL"), std::string::npos);
}

// A file that cannot grow past 100 kB, as on a full disk.
TEST_F(CaptureTest, AFileThatFillsUpEndsTheCaptureWithStatus2) {
  FakePortStanding(kBase, kReady);
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = {100000, saved.rlim_max};
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);  // EFBIG from the write instead
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  CaptureResult r = Run({"--output", "r.csv", "--readings", "100000"});
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(r.status, kExitUsage);
  EXPECT_NE(r.err.find("cannot write r.csv: "), std::string::npos) << r.err;
  EXPECT_LT(FakeCount(kBase, 8, true), 100000) << "no readings taken once the file failed";
  EXPECT_NE(r.out.find("readings"), std::string::npos) << "the summary of what was taken";
}

class CaptureAllocationTest : public CaptureTest {
 protected:
  void BeforeRun() override {
    allocations = 0;
    countAllocations = true;
  }
  void AfterRun() override { countAllocations = false; }
};

// The same capture at two lengths: whatever is allocated is allocated once.
TEST_F(CaptureAllocationTest, AReadingAllocatesNothing) {
  long counts[2];
  int readings[2] = {10, 20000};
  for (int i = 0; i < 2; ++i) {
    FakePortsReset();
    FakePortStanding(kBase, kReady);
    CaptureResult r = Run({"--readings", std::to_string(readings[i]), "--output", "r.csv", "--plot",
                           "p.svg", "--limit", "sigma<=1"});
    ASSERT_EQ(r.status, kExitDone);
    counts[i] = allocations;
  }
  EXPECT_EQ(counts[0], counts[1]);
}

}  // namespace
