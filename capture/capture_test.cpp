// The capture on the fake ports: what reaches the board, a board that is
// not there or stops answering, unwritable files, and no allocation per
// reading.
#include "board/board.h"
#include "capture/exit_status.h"
#include "characterise/run_engine.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <unistd.h>

#include <csignal>
#include <fstream>

#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "board/fake_ports.h"
#include "capture/svg.h"
#include "characterise/capture_fixture.h"
#include "config/settings.h"
#include "testing/allocation_counter.h"

namespace {

// The address used when no --base is given. The status is read and the 8-bit commands are written
// here, and the result is read at the next address.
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
  EXPECT_EQ(csv[3],
            "index,seconds,channel,sub_channel,averaging,volts,code,digital_input,end_seconds,"
            "code_sum");
  csv.erase(csv.begin(), csv.begin() + 3);
  // 0x1234 is code 0x9234 = 37428, 0.71106008 V.
  std::string tail = csv[4].substr(csv[4].find(",2,5,3,"));
  std::string upToEnd = tail.substr(0, tail.rfind(','));
  EXPECT_EQ(upToEnd.substr(0, upToEnd.rfind(',')), ",2,5,3,0.711060,37428,1");
  EXPECT_EQ(tail.substr(tail.rfind(',')), ",112284") << "the three conversions' codes summed";
  EXPECT_EQ(csv[4].substr(0, 2), "3,");
}

// The options steer the reads through the run's own handle: the settings
// stay as the file (here the defaults) gave them, whatever the run read.
TEST_F(CaptureTest, ReadingsFollowTheOptionsAndLeaveTheSettingsAsRead) {
  constexpr uint16_t kOther = 608;
  FakePortStanding(kOther, kReady);
  FakePortStanding(kOther + 1, 0x0100);
  CaptureResult r = Run({"-b", "608", "-a", "2", "-i", "1/4,3/15", "-n", "4", "-o", "r.csv"});
  ASSERT_EQ(r.status, kExitDone) << r.err;
  EXPECT_EQ(settings.adc, 600u);
  EXPECT_EQ(settings.averaging, 1u);
  EXPECT_EQ(settings.controlCode, 0u);
  // Each reading: one conversion to switch to its input, two more while it
  // settles, then two of it.
  std::vector<uint32_t> commands;
  for (int i = 0; i < fakeTraceLength; ++i) {
    EXPECT_EQ(fakeTrace[i].port & ~3u, kOther & ~3u) << i;
    if (fakeTrace[i].write && fakeTrace[i].width == 8) commands.push_back(fakeTrace[i].value);
  }
  std::vector<uint32_t> expected;
  for (uint32_t command : {0x14u, 0x3Fu, 0x14u, 0x3Fu}) expected.insert(expected.end(), 5, command);
  EXPECT_EQ(commands, expected);
}

// No port is given a value, so the status never shows ready and the search for the board gives up.
// The old rows must survive, so the output may not be emptied before the board is found. 0x228 is
// 552.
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
  // Up to the end_seconds, and the code_sum after it.
  auto fields = [](const std::string& row) {
    std::string tail = row.substr(row.find(",0,0,1,"));
    tail = tail.substr(0, tail.rfind(','));
    return tail.substr(0, tail.rfind(','));
  };
  auto sum = [](const std::string& row) { return row.substr(row.rfind(',')); };
  EXPECT_EQ(fields(csv[5]), ",0,0,1,0.000153,32769,1");
  EXPECT_EQ(sum(csv[5]), ",32769");
  // A time-out has no code and no sum; the digital input keeps the last
  // reading's state.
  EXPECT_EQ(fields(csv[6]), ",0,0,1,-10.000000,,1");
  EXPECT_EQ(sum(csv[6]), ",");
  EXPECT_NE(r.out.find("readings               5 in"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("time-outs 16"), std::string::npos);
  EXPECT_NE(r.out.find("PASS"), std::string::npos);  // the limits still report what was read
}

TEST_F(CaptureTest, AnUnwritableFileIsNamedBeforeAnyReading) {
  for (const char* option : {"--output", "--plot"}) {
    // The ports keep their trace from one capture to the next, so they are reset before the second
    // option is tried.
    FakePortsReset();
    FakePortStanding(kBase, kReady);
    CaptureResult r = Run({option, "no/such/dir/file"});
    EXPECT_EQ(r.status, kExitUsage) << option;
    EXPECT_NE(r.err.find("cannot write no/such/dir/file"), std::string::npos) << r.err;
    EXPECT_EQ(FakeCount(kBase, 8, true), 0) << "the probe only: " << option;
  }
}

// The result port has no script and reads as 0, which is code 32768 and 0 V. The deviation is then
// 0 and passes, while a mean of 0 lies outside 0.5 to 1.5 and fails.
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
  // The hard limit is kept, so that the soft one can be raised again afterwards.
  rlimit small = {100000, saved.rlim_max};
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);  // EFBIG from the write instead
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // A row takes some 37 bytes or more, so 100 kB hold fewer than 3000 of the 100000 readings and
  // the limit is sure to be reached.
  CaptureResult r = Run({"--output", "r.csv", "--readings", "100000"});
  // Put back before the checks, because the limit and the ignored signal hold for the whole test
  // process.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(r.status, kExitUsage);
  EXPECT_NE(r.err.find("cannot write r.csv: "), std::string::npos) << r.err;
  std::string csv = Read("r.csv");
  ASSERT_FALSE(csv.empty());
  EXPECT_EQ(csv.back(), '\n') << "cut back to its last whole row";
  EXPECT_LE(csv.size(), 100000u);
  EXPECT_LT(FakeCount(kBase, 8, true), 100000) << "no readings taken once the file failed";
  EXPECT_NE(r.out.find("readings"), std::string::npos) << "the summary of what was taken";
}

// The same file named twice, by any name: refused before a reading, the
// file left as it was.
struct ClobberCase {
  const char* name;
  std::vector<std::string> args;
  bool stdoutToFile;  // standard output is the file "a"
};

// The names differ as text but lead to one file, so what they resolve to has to be compared. In
// the last two cases a single option is enough, since standard output is already that file.
const ClobberCase kClobbers[] = {
    {"SameName", {"-o", "a", "-p", "a"}, false},
    {"ThroughASymbolicLink", {"-o", "a", "-p", "link"}, false},
    {"ThroughAHardLink", {"-o", "hard", "-p", "a"}, false},
    {"ThroughAnotherPath", {"-o", "./sub/../a", "-p", "a"}, false},
    {"TheFileStandardOutputIs", {"-o", "a"}, true},
    {"PlotOnTheFileStandardOutputIs", {"-p", "a"}, true},
};

class ClobberTest : public CaptureTest, public ::testing::WithParamInterface<ClobberCase> {
 protected:
  // Run has redirected standard output by now, so this replaces the redirection, and Run's Restore
  // still brings back the original. Opening for append without truncation keeps the old contents.
  // Standard error stays caught, so the message can be read.
  void BeforeRun() override {
    if (GetParam().stdoutToFile) {
      int fd = open("a", O_WRONLY | O_APPEND);
      dup2(fd, STDOUT_FILENO);
      close(fd);
    }
  }
};

TEST_P(ClobberTest, IsRefusedAndLeavesTheFile) {
  // Makes each name the cases use. The directory "sub" has to exist, or "./sub/../a" would not
  // resolve.
  std::ofstream(dir_ + "/a") << "old\n";
  ASSERT_EQ(symlink("a", (dir_ + "/link").c_str()), 0);
  ASSERT_EQ(link((dir_ + "/a").c_str(), (dir_ + "/hard").c_str()), 0);
  ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0700), 0);
  FakePortStanding(kBase, kReady);
  std::vector<std::string> args = GetParam().args;
  args.insert(args.end(), {"-n", "10"});
  CaptureResult r = Run(args);
  EXPECT_EQ(r.status, kExitUsage);
  EXPECT_NE(r.err.find("are the same file"), std::string::npos) << r.err;
  EXPECT_EQ(Read("a"), "old\n");
  // Refused before the first conversion, even though the board is there and ready.
  EXPECT_EQ(FakeCount(kBase, 8, true), 0);
}

INSTANTIATE_TEST_SUITE_P(Capture, ClobberTest, ::testing::ValuesIn(kClobbers),
                         [](const auto& row) { return std::string(row.param.name); });

// An output that cannot be opened leaves no file this run made for another
// one: a new file goes again, an old one keeps its bytes.
TEST_F(CaptureTest, AFailedOutputLeavesNoEmptyFileBehind) {
  FakePortStanding(kBase, kReady);
  std::ofstream(dir_ + "/old.svg") << "old\n";
  CaptureResult r = Run({"-n", "3", "-o", "new.csv", "-p", "no/such/dir/p.svg"});
  EXPECT_EQ(r.status, kExitUsage);
  EXPECT_NE(r.err.find("no/such/dir/p.svg"), std::string::npos) << r.err;
  EXPECT_EQ(access((dir_ + "/new.csv").c_str(), F_OK), -1) << "no empty new.csv";
  r = Run({"-n", "3", "-o", "new.csv", "-p", "new.csv"});
  EXPECT_EQ(r.status, kExitUsage);
  EXPECT_EQ(access((dir_ + "/new.csv").c_str(), F_OK), -1) << "no empty new.csv";
  r = Run({"-n", "3", "-o", "old.svg", "-p", "no/such/dir/p.svg"});
  EXPECT_EQ(r.status, kExitUsage);
  EXPECT_EQ(Read("old.svg"), "old\n");
  EXPECT_EQ(FakeCount(kBase, 8, true), 0) << "no reading before the outputs are open";
}

// A header's rate whose grid is finer than a nanosecond has no missed
// readings to count, and ends no run with a crash.
TEST_F(CaptureTest, AReadBackRateBeyondTheClockIsNoCrash) {
  for (const char* rate : {"3e9", "inf"}) {
    std::ofstream(dir_ + "/r.csv") << "# adc 600, averaging 1, inputs 0/0, rate " << rate
                                   << "\n0,0.000002142,0,0,1,-3.600009,9175,0\n";
    CaptureResult r = Run({"--from", "r.csv"});
    EXPECT_TRUE(r.status == kExitDone || r.status == kExitUsage) << rate << ": " << r.err;
  }
}

// A settings file whose averaging no reading can be taken with in time.
TEST_F(CaptureTest, AnAveragingOutOfRangeInTheFileIsRefusedUnlessOverridden) {
  // The accepted range is 1 to 256, so these lie above it or, for 0, below. A -1 read as an
  // unsigned number wraps to 4294967295, which is how the message shows it.
  for (const char* averaging : {"300", "70000", "4294967295", "-1", "0"}) {
    std::ofstream(dir_ + "/Q47ewin.cfg") << "600\r\n10000.0\r\n" << averaging << "\r\n";
    FakePortsReset();
    FakePortStanding(kBase, kReady);
    CaptureResult r = Run({"-n", "5"});
    EXPECT_EQ(r.status, kExitUsage) << averaging;
    std::string value = averaging[0] == '-' ? "4294967295" : averaging;  // as %u reads it
    EXPECT_NE(r.err.find("Q47ewin.cfg, line 3: averaging " + value + " is not from 1 to 256"),
              std::string::npos)
        << r.err;
    // Not even the search for the board has run: the settings are checked before a port is
    // touched.
    EXPECT_EQ(fakeTraceLength, 0);
    // The same file is still in place, so the option must replace its value before the range is
    // checked.
    EXPECT_EQ(Run({"-n", "5", "--averaging", "2"}).status, kExitDone) << averaging;
  }
}

// Inputs read in turn: each switch throws one conversion away, since the
// board's result is always the previous command's, and --settle's more.
TEST_F(CaptureTest, SeveralInputsAreReadInTurnWithASummaryAndLimitsEach) {
  FakePortStanding(kBase, kReady);
  CaptureResult r = Run({"--input", "1/3,2/14-15", "-n", "6", "-a", "2", "-o", "r.csv", "--limit",
                         "2/15:sigma<=1", "--limit", "mean=0+-1"});
  EXPECT_EQ(r.status, kExitDone) << r.err;
  std::vector<std::string> csv = Lines(Read("r.csv"));
  ASSERT_EQ(csv.size(), 4u + 6);
  EXPECT_EQ(csv[2], "# adc 600, averaging 2, inputs 1/3 2/14 2/15, rate 0.000");
  const char* inputs[] = {",1,3,2,", ",2,14,2,", ",2,15,2,"};
  for (int i = 0; i < 6; ++i) EXPECT_NE(csv[4 + i].find(inputs[i % 3]), std::string::npos) << i;
  // Per reading: the thrown-away conversion and two settling, then two, each
  // its command write.
  EXPECT_EQ(FakeCount(kBase, 8, true), 6 * 5);
  for (const char* block :
       {"channel 1, sub-channel 3", "channel 2, sub-channel 14", "channel 2, sub-channel 15"})
    EXPECT_NE(r.out.find(block), std::string::npos) << block;
  EXPECT_NE(r.out.find("limit 2/15:sigma<=1"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("limit 2/15:sigma<=1 ("), std::string::npos) << "named once";
  for (const char* input : {"(1/3)", "(2/14)", "(2/15)"})
    EXPECT_NE(r.out.find("limit mean=0+-1 " + std::string(input)), std::string::npos) << input;
}

TEST_F(CaptureTest, SummaryWordsOneCodeAndNoNegativeZero) {
  FakePortStanding(kBase, kReady);
  // The highest code is one above the lowest, so the summary has to use the singular.
  FakePortQueue(kBase + 1, {0x0000, 0x0000, 0x0001});  // codes 32768, 32768, 32769
  FakePortStanding(kBase + 1, 0x0000);
  CaptureResult r = Run({"-n", "3"});
  EXPECT_NE(r.out.find("(1 code)"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("-0.000000"), std::string::npos) << r.out;
}

// An averaged reading keeps its conversions' sum: the exact mean and
// deviation beside the floored codes', the same read back from the file,
// and none claimed from an older file that has no sums.
TEST_F(CaptureTest, AveragedReadingsReportTheExactMeanOfTheirSums) {
  FakePortStanding(kBase, kReady);
  // Conversions of codes 32769 and 32770 in pairs: exact means 32769.5,
  // 32769.5, 32770 and 32769; their codes 32769, 32769, 32770, 32769.
  FakePortQueue(kBase + 1, {1, 2, 1, 2, 2, 2, 1, 1});
  FakePortStanding(kBase + 1, 1);
  CaptureResult r = Run({"--json", "-a", "2", "-n", "4", "-o", "r.csv"});
  ASSERT_EQ(r.status, kExitDone) << r.err;
  nlohmann::json doc = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << r.out;
  const nlohmann::json& input = doc["inputs"][0];
  EXPECT_DOUBLE_EQ(input["mean_code"].get<double>(), 32769.25);
  EXPECT_DOUBLE_EQ(input["exact_mean_code"].get<double>(), 32769.5);
  EXPECT_DOUBLE_EQ(input["exact_sigma_codes"].get<double>(), std::sqrt(0.125));
  EXPECT_NEAR(input["exact_mean_volts"].get<double>(), 1.5 * kVoltsPerCode, 1e-12);

  r = Run({"--from", "r.csv"});
  ASSERT_EQ(r.status, kExitDone) << r.err;
  EXPECT_NE(r.out.find("exact mean               0.000229 V   (code 32769.500)"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("exact standard deviation 0.000054 V   (0.354 codes)"), std::string::npos)
      << r.out;

  // The same rows without their code_sum column, as an older capture wrote them.
  std::string old;
  for (const std::string& line : Lines(Read("r.csv")))
    old += (line[0] == '#' ? line : line.substr(0, line.rfind(','))) + "\n";
  std::ofstream(dir_ + "/old.csv") << old;
  r = Run({"--from", "old.csv", "--json"});
  ASSERT_EQ(r.status, kExitDone) << r.err;
  doc = nlohmann::json::parse(r.out, nullptr, false);
  EXPECT_DOUBLE_EQ(doc["inputs"][0]["mean_code"].get<double>(), 32769.25);
  EXPECT_TRUE(doc["inputs"][0]["exact_mean_code"].is_null()) << r.out;
  r = Run({"--from", "old.csv"});
  EXPECT_EQ(r.out.find("exact mean"), std::string::npos) << r.out;
}

// The JSON document holds every documented field.
TEST_F(CaptureTest, JsonSummaryHasItsDocumentedFields) {
  FakePortStanding(kBase, kReady);
  CaptureResult r = Run({"--json", "-n", "20", "--limit", "sigma<=0.001", "--limit", "eres>=17"});
  EXPECT_EQ(r.status, kExitLimitFailed);
  nlohmann::json doc = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << r.out;
  for (const char* key : {"program", "version", "subcommand", "started", "board", "from", "setup",
                          "record", "status", "timing", "run", "inputs", "limits", "verdict"})
    EXPECT_TRUE(doc.contains(key)) << key;
  EXPECT_EQ(doc["status"], kExitLimitFailed) << "the status the run ends with";
  EXPECT_EQ(doc["version"], Q47_VERSION);
  EXPECT_EQ(doc["board"]["adc"], 600);
  EXPECT_EQ(doc["started"].get<std::string>().size(), 20u) << "2026-12-26T00:53:20Z";
  EXPECT_EQ(doc["run"]["ending"], "complete");
  EXPECT_EQ(doc["run"]["taken"], 20);
  for (const char* key : {"rate_asked_hz", "rate_reached_hz", "seconds", "spacing_mean_seconds",
                          "spacing_sd_seconds", "largest_gap_seconds", "missed_deadlines"})
    EXPECT_TRUE(doc["timing"].contains(key)) << key;
  ASSERT_EQ(doc["inputs"].size(), 1u);
  for (const char* key : {"input",
                          "channel",
                          "sub_channel",
                          "readings",
                          "timeouts",
                          "mean_volts",
                          "mean_code",
                          "sigma_volts",
                          "sigma_codes",
                          "min_volts",
                          "min_code",
                          "max_volts",
                          "max_code",
                          "p2p_volts",
                          "p2p_codes",
                          "eres_bits",
                          "nfres_bits",
                          "digital_on_share",
                          "exact_mean_volts",
                          "exact_mean_code",
                          "exact_sigma_volts",
                          "exact_sigma_codes"})
    EXPECT_TRUE(doc["inputs"][0].contains(key)) << key;
  ASSERT_EQ(doc["limits"].size(), 2u);
  EXPECT_EQ(doc["limits"][0]["pass"], true);
  EXPECT_EQ(doc["limits"][1]["pass"], false);
  EXPECT_EQ(doc["limits"][1]["unit"], "bits");
  EXPECT_EQ(doc["limits"][1]["measured"], 16.0);
  EXPECT_EQ(doc["verdict"], "FAIL");
}

// A link another user planted in a sticky directory is not followed, even
// by root (needs root to plant it as another user).
TEST_F(CaptureTest, APlantedLinkIsNotWrittenThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant a link as another user";
  ASSERT_EQ(mkdir((dir_ + "/sticky").c_str(), 01777), 0);
  // mkdir's mode is reduced by the umask, so the sticky and write bits are set again.
  ASSERT_EQ(chmod((dir_ + "/sticky").c_str(), 01777), 0);
  std::ofstream(dir_ + "/decoy") << "root's\n";
  // One link leads to an existing file that must keep its contents, the other to a missing one
  // that must not be created.
  for (const char* name : {"sticky/out", "sticky/dangling"}) {
    std::string target = std::string(name) == "sticky/out" ? dir_ + "/decoy" : dir_ + "/new";
    ASSERT_EQ(symlink(target.c_str(), (dir_ + "/" + name).c_str()), 0);
    // lchown changes the owner of the link itself; chown would follow it to the target.
    ASSERT_EQ(lchown((dir_ + "/" + name).c_str(), 65534, 65534), 0);
    for (const char* option : {"-o", "-p"}) {
      FakePortsReset();
      FakePortStanding(kBase, kReady);
      CaptureResult r = Run({option, name, "-n", "5", "-q"});
      EXPECT_EQ(r.status, kExitUsage) << name << option;
      EXPECT_NE(r.err.find(std::string("cannot write ") + name), std::string::npos) << r.err;
    }
  }
  EXPECT_EQ(Read("decoy"), "root's\n");
  EXPECT_EQ(access((dir_ + "/new").c_str(), F_OK), -1);
}

// The texts of the elements of class `cls` in an SVG, in order.
// The elements of one role, as the picture draws them.
std::string Element(const char* element, SvgRole role) {
  return std::string("<") + element + " " + SvgRoleAttributes(role) + " ";
}

std::vector<std::string> Texts(const std::string& svg, SvgRole role) {
  std::vector<std::string> texts;
  std::string open = Element("text", role);
  for (size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
    size_t start = svg.find('>', at) + 1;
    texts.push_back(svg.substr(start, svg.find("</text>", start) - start));
  }
  return texts;
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// False for a file that is not well-formed, and also when xmllint cannot be run.
bool WellFormed(const std::string& path) {
  return std::system(("xmllint --noout '" + path + "'").c_str()) == 0;
}

TEST_F(CaptureTest, ThePlotShowsMarksLimitsAndItsFooter) {
  FakePortStanding(kBase, kReady);
  FakePortQueue(kBase + 1, {0x0000, 0x0003, 0x0001, 0x0002, 0x0001, 0x0002, 0x0001});
  FakePortStanding(kBase + 1, 0x0002);
  CaptureResult r = Run({"-n", "3000", "-p", "p.svg", "--limit", "mean=0+-0.001", "--limit",
                         "sigma<=0.0000001", "--plot-log"});
  EXPECT_EQ(r.status, kExitLimitFailed);
  std::string svg = Read("p.svg");
  ASSERT_TRUE(WellFormed(dir_ + "/p.svg")) << svg;
  EXPECT_EQ(svg.find("<script"), std::string::npos);
  // Drawn by presentation attributes alone, as every renderer draws them.
  EXPECT_EQ(svg.find("class="), std::string::npos);
  EXPECT_EQ(svg.find("<style"), std::string::npos);
  EXPECT_EQ(Count(svg, Element("path", SvgRole::kBand)), 1) << "one filled path, no stripes";
  EXPECT_EQ(Count(svg, Element("path", SvgRole::kNormal)), 1);
  EXPECT_EQ(Count(svg, Element("line", SvgRole::kMeanMark)), 1);
  EXPECT_EQ(Count(svg, Element("line", SvgRole::kSigma1)), 2);
  EXPECT_EQ(Count(svg, Element("line", SvgRole::kLimitPass)), 2) << "mean=0+-0.001: two lines";
  std::vector<std::string> pass = Texts(svg, SvgRole::kPass), fail = Texts(svg, SvgRole::kFail);
  ASSERT_EQ(pass.size(), 1u);
  EXPECT_EQ(pass[0], "mean=0+-0.001  PASS");
  ASSERT_EQ(fail.size(), 1u);
  EXPECT_EQ(fail[0], "sigma&lt;=0.0000001  FAIL") << "escaped for XML";
  EXPECT_NE(svg.find("readings (log)"), std::string::npos);
  std::vector<std::string> footer = Texts(svg, SvgRole::kFooter);
  ASSERT_FALSE(footer.empty());
  EXPECT_NE(footer[0].find("q47 capture " Q47_VERSION), std::string::npos) << footer[0];
  EXPECT_NE(footer[0].find("started 20"), std::string::npos) << footer[0];
  EXPECT_NE(svg.find("codes from 0.000"), std::string::npos) << "the level axis names its centre";
}

// One reading, or many inputs: every tick label says something different.
TEST_F(CaptureTest, ThePlotOfOneReadingOrManyInputsIsSane) {
  for (const char* inputs : {"0/0", "0/0-15"}) {
    FakePortsReset();
    FakePortStanding(kBase, kReady);
    CaptureResult r = Run({"--input", inputs, "-n", "1", "-p", "p.svg"});
    EXPECT_EQ(r.status, kExitDone) << r.err;
    std::string svg = Read("p.svg");
    ASSERT_TRUE(WellFormed(dir_ + "/p.svg")) << inputs;
    std::vector<std::string> ticks = Texts(svg, SvgRole::kTick);
    EXPECT_GE(ticks.size(), 3u);
    EXPECT_LE(Count(svg, ">0.000000</text>"), 1) << inputs;
    EXPECT_EQ(Count(svg, "histogram of the codes"), std::string(inputs) == "0/0" ? 1 : 16);
  }
}

class CaptureAllocationTest : public CaptureTest {
 protected:
  // Counting runs from just before RunCapture to just after it, so the arguments built and the
  // files read by the fixture do not count.
  void BeforeRun() override {
    allocations = 0;
    countAllocations = true;
  }
  void AfterRun() override { countAllocations = false; }
};

// The same capture at two lengths: whatever is allocated is allocated once.
TEST_F(CaptureAllocationTest, AReadingAllocatesNothing) {
  long counts[2];
  // 19990 more readings must not add a single allocation. Both runs use the same options and write
  // the same files, so the fixed cost is equal and any difference comes from the readings.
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
