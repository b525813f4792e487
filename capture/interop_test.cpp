// Capture's files through the tools a lab reads them with: pandas and numpy
// read exactly the readings, and what pandas writes back is read by --from.
// Each test skips, saying why, where the tool is missing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/program_run.h"
#include "testing/temp_dir_fixture.h"

namespace {

// A summary without its timing lines: a record read back from a WAV or a
// sigrok session has its readings on the pace's grid, not at their times.
std::string Untimed(const std::string& text) {
  std::string kept;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("spacing", 0) != 0 && line.rfind("rate reached", 0) != 0 &&
        line.rfind("longest reading", 0) != 0)
      kept += line + "\n";
  return kept;
}

class InteropTest : public TempDirTest {
 protected:
  InteropTest() : TempDirTest("q47-interop-") {}
  void SetUp() override {
    TempDirTest::SetUp();
    UseSteppedSimClock(true);
  }
  int Run(std::vector<std::string> args) {
    return ExitStatusOf(StartProgramInDir(dir_, std::move(args)));
  }
  int Sim(std::vector<std::string> args) {
    args.insert(args.begin(), Q47_SIM_PATH);
    return Run(std::move(args));
  }
  // Runs a Python program in the test's directory; its standard output.
  std::string Python(const std::string& program) {
    EXPECT_EQ(Run({Q47_PYTHON3, "-c", program}), 0) << Read("stderr");
    return Read("stdout");
  }
  // Skips the test unless Python has all of `modules`.
  bool Lacks(const std::string& modules) {
    if (Run({Q47_PYTHON3, "-c", "import " + modules}) == 0) return false;
    missing_ = "python3 (" Q47_PYTHON3 ") lacks " + modules;
    return true;
  }
  std::string dir_, missing_;
};

// A time-out's row, after capture's own: an empty code and sum at -10 V.
constexpr char kTimeoutRow[] = "500,0.900000000,2,0,1,-10.000000,,0,0.900500000,\n";

TEST_F(InteropTest, PandasAndNumpyReadExactlyTheReadings) {
  if (Lacks("pandas, numpy")) GTEST_SKIP() << missing_;
  ASSERT_EQ(Sim({"capture", "-q", "-n", "500", "--input", "1/3,2/0", "-o", "r.csv"}), 0);
  ASSERT_EQ(Sim({"capture", "-q", "-n", "500", "--input", "1/3,2/0", "--format", "ndjson", "-o",
                 "r.ndjson"}),
            0);
  std::ofstream(dir_ + "/r.csv", std::ios::app) << kTimeoutRow;
  EXPECT_EQ(Python("import pandas as pd, numpy as np\n"
                   "c = pd.read_csv('r.csv', comment='#')\n"
                   "j = pd.read_json('r.ndjson', lines=True)\n"
                   "a = np.genfromtxt('r.csv', delimiter=',', skip_header=3, names=True)\n"
                   "print(c.shape, j.shape, a.shape, list(c.columns) == list(j.columns),\n"
                   "      list(a.dtype.names) == list(c.columns), np.isnan(a['code'][-1]),\n"
                   "      c['code'].isna().sum(), int(j['code'].min()) > 0)\n"),
            "(501, 10) (500, 10) (501,) True True True 1 True\n");
}

TEST_F(InteropTest, WhatPandasWritesBackIsReadByFrom) {
  if (Lacks("pandas")) GTEST_SKIP() << missing_;
  ASSERT_EQ(Sim({"capture", "-q", "-n", "500", "--input", "1/3,2/0", "-o", "r.csv"}), 0);
  std::ofstream(dir_ + "/r.csv", std::ios::app) << kTimeoutRow;
  // One input only (a subset, so its indexes skip), times in seconds as
  // pandas writes floats (1.555e-06), the code a float for the time-out's NaN.
  Python(
      "import pandas as pd\n"
      "c = pd.read_csv('r.csv', comment='#')\n"
      "c[c.channel == 2].to_csv('two.csv', index=False)\n"
      "c.to_csv('all.csv')\n");
  EXPECT_NE(Read("two.csv").find("e-"), std::string::npos) << "pandas wrote an exponent";
  EXPECT_EQ(Sim({"capture", "--from", "two.csv"}), 3) << Read("stderr") << "the time-out";
  EXPECT_NE(Read("stdout").find(" 250 in 0.900 s"), std::string::npos) << Read("stdout");
  EXPECT_EQ(Sim({"capture", "--from", "all.csv"}), 3) << Read("stderr");  // pandas' own index too
  EXPECT_NE(Read("stdout").find("channel 1, sub-channel 3"), std::string::npos) << Read("stdout");
}

// A paced capture as WAV: Python's wave reads one channel per input at the
// rate each input gets, each sample the code less 32768 (the same run as
// CSV, on the stepped clock, gives the codes), and --from reads it back.
TEST_F(InteropTest, WaveReadsTheWavAndFromReadsItBack) {
  if (Lacks("wave, pandas")) GTEST_SKIP() << missing_;
  std::vector<std::string> run = {"capture", "-n", "600", "-r", "2kHz", "--input", "1/3,3/14"};
  std::vector<std::string> csv = run, wav = run;
  csv.insert(csv.end(), {"-o", "r.csv"});
  wav.insert(wav.end(), {"--format", "wav", "-o", "r.wav"});
  ASSERT_EQ(Sim(csv), 0);
  std::string live = Read("stdout");
  ASSERT_EQ(Sim(wav), 0);
  EXPECT_EQ(Read("stdout"), live) << "the same run";
  EXPECT_EQ(Python("import wave, struct, pandas as pd\n"
                   "w = wave.open('r.wav')\n"
                   "n = w.getnframes()\n"
                   "s = struct.unpack('<%dh' % (2 * n), w.readframes(n))\n"
                   "c = pd.read_csv('r.csv', comment='#')\n"
                   "print(w.getnchannels(), w.getframerate(), w.getsampwidth(), n,\n"
                   "      [x + 32768 for x in s] == c['code'].tolist())\n"),
            "2 1000 2 300 True\n");
  ASSERT_EQ(Sim({"capture", "--from", "r.wav"}), 0) << Read("stderr");
  std::string back = Read("stdout");
  EXPECT_EQ(Untimed(back), Untimed(live));
}

// A paced capture as a sigrok session: sigrok-cli opens it with the rate
// each input gets and a channel per input, and the float samples its own
// WAV output gives are the volts of the same run's CSV; --from reads it back.
TEST_F(InteropTest, SigrokCliOpensTheSessionAndFromReadsItBack) {
  if (std::string(Q47_SIGROK_CLI).empty()) GTEST_SKIP() << "no sigrok-cli";
  if (Lacks("pandas")) GTEST_SKIP() << missing_;
  std::vector<std::string> run = {"capture", "-n", "600", "-r", "2kHz", "--input", "1/3,3/14"};
  std::vector<std::string> csv = run, sr = run;
  csv.insert(csv.end(), {"-o", "r.csv"});
  sr.insert(sr.end(), {"--format", "sr", "-o", "r.sr"});
  ASSERT_EQ(Sim(csv), 0);
  std::string live = Read("stdout");
  ASSERT_EQ(Sim(sr), 0);
  ASSERT_EQ(Run({Q47_SIGROK_CLI, "-i", "r.sr", "--show"}), 0) << Read("stderr");
  std::string shown = Read("stdout");
  for (const char* fact : {"Samplerate: 1000", "Channels: 2", "- 1/3: analog", "- 3/14: analog",
                           "Analog sample count: 300"})
    EXPECT_NE(shown.find(fact), std::string::npos) << fact << " in\n" << shown;
  ASSERT_EQ(Run({Q47_SIGROK_CLI, "-i", "r.sr", "-O", "wav", "-o", "sigrok.wav"}), 0)
      << Read("stderr");
  EXPECT_EQ(Python("import struct, pandas as pd\n"
                   "d = open('sigrok.wav', 'rb').read()\n"
                   "body = d[d.index(b'data') + 8:]\n"
                   "f = struct.unpack('<%df' % (len(body) // 4), body[:len(body) // 4 * 4])\n"
                   "v = pd.read_csv('r.csv', comment='#')['volts'].tolist()\n"
                   "print(len(f), max(abs(a - b) for a, b in zip(f, v)) < 1e-6)\n"),
            "600 True\n");
  ASSERT_EQ(Sim({"capture", "--from", "r.sr"}), 0) << Read("stderr");
  std::string back = Read("stdout");
  EXPECT_EQ(Untimed(back), Untimed(live));
}

}  // namespace
