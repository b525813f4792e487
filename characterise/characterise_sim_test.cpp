// q47-sim's characterisations as a user runs them: each figure against what
// the simulated board makes, and --from giving the same figures as the run
// that wrote the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/sim_board.h"
#include "testing/older_rows.h"
#include "testing/program_run.h"
#include "testing/temp_dir_fixture.h"

namespace {

// What is left of a step between inputs when the first conversion of the
// new one takes its sample (the multiplexer's settling).
const double kSettlingLeft = std::exp(-static_cast<double>(kSimSampleDelayNs) / kSimSettlingNs);

class CharacteriseSimTest : public TempDirTest {
 protected:
  CharacteriseSimTest() : TempDirTest("q47-characterise-sim-") {}
  void SetUp() override {
    TempDirTest::SetUp();
    UseSteppedSimClock(true);
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
  }
  bool Exists(const std::string& name) { return access((dir_ + "/" + name).c_str(), F_OK) == 0; }
  // Starts q47-sim with `args` in the test's directory, output in files.
  pid_t Start(std::vector<std::string> args) {
    args.insert(args.begin(), Q47_SIM_PATH);
    return StartProgramInDir(dir_, std::move(args));
  }
  static int Wait(pid_t pid) { return ExitStatusOf(pid); }
  int Run(std::vector<std::string> args) { return Wait(Start(std::move(args))); }
  // Runs with --json; the document on standard output.
  nlohmann::json RunJson(std::vector<std::string> args, int expected = 0) {
    args.push_back("--json");
    EXPECT_EQ(Run(args), expected) << Read("stderr");
    return nlohmann::json::parse(Read("stdout"), nullptr, false);
  }
  // The same document from the file the run wrote, with what names the
  // source left out.
  static nlohmann::json Figures(nlohmann::json doc) {
    for (const char* key : {"title", "started", "from", "board"}) doc.erase(key);
    doc["record"].erase("planned");
    return doc;
  }
};

TEST_F(CharacteriseSimTest, NoiseOfAWhiteInputFallsAsOneOverRootNAndFromAgrees) {
  nlohmann::json live = RunJson({"noise", "-c", "1", "-e", "3", "--averagings", "1,4,16", "-n",
                                 "3000", "-o", "r.csv", "-l", "1:sigma<=0.0005"});
  ASSERT_TRUE(live.is_object());
  ASSERT_EQ(live["averagings"].size(), 3u);
  const nlohmann::json& one = live["averagings"][0];
  EXPECT_EQ(one["readings"], 3000);
  EXPECT_NEAR(one["mean_volts"].get<double>(), -0.96, 0.001);  // channel 1's level plus 3 x 0.08 V
  EXPECT_NEAR(one["sigma_codes"].get<double>(), kSimNoiseCodes, 0.15);
  // Averaging 4: half the noise, of the exact means (the conversions' sums),
  // so without the whole-code rounding of the reading.
  double four = live["averagings"][1]["sigma_codes"];
  EXPECT_NEAR(four, kSimNoiseCodes / 2, 0.1);
  EXPECT_EQ(one["exact_mean_and_sigma"], false) << "averaging 1: the codes are exact";
  EXPECT_EQ(live["averagings"][2]["exact_mean_and_sigma"], true);
  // The exact mean at 16 has no floor's bias (0.47 code down).
  double shift =
      live["averagings"][2]["mean_volts"].get<double>() - one["mean_volts"].get<double>();
  EXPECT_NEAR(shift / kVoltsPerCode, 0.0, 0.15);
  EXPECT_EQ(live["limits"][0]["pass"], true);
  nlohmann::json saved = RunJson({"noise", "--from", "r.csv"});
  EXPECT_EQ(saved["from"], "r.csv");
  EXPECT_EQ(Figures(saved)["averagings"], Figures(live)["averagings"]);
  nlohmann::json a = Figures(live), b = Figures(saved);
  a.erase("limits");
  b.erase("limits");
  EXPECT_EQ(a, b);
}

TEST_F(CharacteriseSimTest, ScanSeesTheConversionLeftFromThePreviousInput) {
  // At averaging 16 the first reading after a switch holds one conversion
  // of the input before, 0.08 V lower, and one that has not quite settled.
  const double step = 0.08 / kVoltsPerCode;
  nlohmann::json doc = RunJson({"scan", "-i", "0/0-3", "-a", "16", "-n", "64", "-o", "s.csv", "-l",
                                "0/2:settle<=1", "-l", "settle<=0"},
                               1);
  ASSERT_EQ(doc["inputs"].size(), 4u);
  EXPECT_EQ(doc["inputs"][0]["settled_after_readings"], 0);  // the probe started it
  for (int i = 1; i < 4; ++i) {
    const nlohmann::json& input = doc["inputs"][i];
    EXPECT_EQ(input["sub_channel"], i);
    EXPECT_NEAR(input["mean_volts"].get<double>(), -3.6 + 0.08 * i, 0.0005);
    EXPECT_NEAR(input["first_readings_codes_off"][0].get<double>(),
                -(1 + kSettlingLeft) * step / 16, 3.0);
    EXPECT_EQ(input["settled_after_readings"], 1);
    EXPECT_TRUE(input["flags"].empty());
  }
  int failed = 0;
  for (const nlohmann::json& verdict : doc["limits"]) {
    if (verdict["pass"] == true) continue;
    EXPECT_EQ(verdict["limit"], "settle<=0");
    ++failed;
  }
  EXPECT_EQ(failed, 3);  // inputs 0/1 to 0/3 took one reading
  nlohmann::json saved =
      RunJson({"scan", "--from", "s.csv", "-l", "0/2:settle<=1", "-l", "settle<=0"}, 1);
  EXPECT_EQ(Figures(saved), Figures(doc));
}

TEST_F(CharacteriseSimTest, AllanOfAWhiteInputFromAPacedRecord) {
  nlohmann::json doc =
      RunJson({"allan", "-c", "2", "--rate", "2000", "-s", "1", "-o", "a.csv", "-p", "a.svg"});
  EXPECT_EQ(doc["readings"], 2000);
  EXPECT_NEAR(doc["timing"]["interval_seconds"].get<double>(), 0.0005, 1e-6);
  const nlohmann::json& first = doc["points"][0];
  EXPECT_EQ(first["m"], 1);
  // White noise: the Allan deviation at one interval is the noise itself.
  EXPECT_NEAR(first["allan_deviation_volts"].get<double>(), kSimNoiseCodes * kVoltsPerCode,
              0.1 * kSimNoiseCodes * kVoltsPerCode);
  EXPECT_NEAR(doc["points"][2]["allan_deviation_volts"].get<double>(),
              kSimNoiseCodes * kVoltsPerCode / 2, 0.15 * kSimNoiseCodes * kVoltsPerCode);
  EXPECT_NE(Read("a.svg").find("</svg>"), std::string::npos);
  nlohmann::json saved = RunJson({"allan", "--from", "a.csv"});
  EXPECT_EQ(Figures(saved), Figures(doc));
}

// What allan and scan see of a quiet input: its noise from one reading to
// the next, the lowest noise they find (allan's minimum), its mean and
// which codes they were taken from.
struct QuietFigures {
  double sigmaCodes;
  double floorCodes;
  double meanCodes;  // from 0 V
  nlohmann::json exact;
};

QuietFigures AllanQuietFigures(const nlohmann::json& doc) {
  return {doc["points"][0]["allan_deviation_volts"].get<double>() / kVoltsPerCode,
          doc["minimum"]["allan_deviation_volts"].get<double>() / kVoltsPerCode,
          doc["mean_volts"].get<double>() / kVoltsPerCode, doc["exact_mean_and_sigma"]};
}

QuietFigures ScanQuietFigures(const nlohmann::json& doc) {
  const nlohmann::json& input = doc["inputs"][0];
  double sigma = input["sigma_codes"];
  return {sigma, sigma, input["mean_volts"].get<double>() / kVoltsPerCode,
          input["exact_mean_and_sigma"]};
}

// The grounded input at averaging 256: 2.2 codes of noise averaged to 0.14
// code about 0 V, the middle of a code, where the console's floor of the
// mean puts half the readings a code below: the floored codes show half a
// code of noise and half a code of bias that are the floor's, not the
// board's. The same record without its sums (an older file) can only give
// those, and says so.
TEST_F(CharacteriseSimTest, AQuietInputIsJudgedOnItsExactMeans) {
  struct Case {
    std::vector<std::string> args;
    QuietFigures (*figures)(const nlohmann::json&);
  } cases[] = {
      {{"allan", "-i", "3/12", "-a", "256", "--rate", "250", "-n", "1000"}, AllanQuietFigures},
      {{"scan", "-i", "3/12", "-a", "256", "-n", "512"}, ScanQuietFigures},
  };
  const double averaged = kSimNoiseCodes / 16, rounding = 1 / std::sqrt(12.0);
  for (Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> live = c.args;
    live.insert(live.end(), {"-o", "r.csv"});
    nlohmann::json doc = RunJson(live);
    QuietFigures exact = c.figures(doc);
    EXPECT_EQ(exact.exact, true);
    EXPECT_NEAR(exact.sigmaCodes, averaged, 0.2 * averaged);
    EXPECT_LT(std::fabs(exact.meanCodes), 0.2);
    Write("old.csv", WithoutCodeSums(Read("r.csv")));
    QuietFigures floored = c.figures(RunJson({c.args[0], "--from", "old.csv"}));
    EXPECT_EQ(floored.exact, false);
    EXPECT_GT(floored.sigmaCodes, rounding);
    EXPECT_LT(exact.floorCodes, 0.5 * floored.floorCodes);
    EXPECT_LT(floored.meanCodes, exact.meanCodes - 0.3);
    ASSERT_EQ(Run({c.args[0], "--from", "r.csv"}), 0);
    EXPECT_NE(Read("stdout").find(": of the readings' exact means"), std::string::npos)
        << Read("stdout");
    ASSERT_EQ(Run({c.args[0], "--from", "old.csv"}), 0);
    EXPECT_NE(Read("stdout").find(": of the floored codes, up to 0.498 code below the exact mean "
                                  "at averaging 256 ((n - 1) / 2n); the readings do not all "
                                  "carry their conversions' sums"),
              std::string::npos)
        << Read("stdout");
  }
}

TEST_F(CharacteriseSimTest, ScanFindsTheSettlingAndTheGroundedInput) {
  // At averaging 1 the first reading is wholly the input before, the
  // second the new one sampled before it settled, the third settled.
  nlohmann::json doc = RunJson({"scan", "-i", "0/0-3,3/12", "-a", "1", "-n", "64"});
  ASSERT_EQ(doc["inputs"].size(), 5u);
  const double step = 0.08 / kVoltsPerCode;
  for (int i = 1; i < 4; ++i) {
    const nlohmann::json& first = doc["inputs"][i]["first_readings_codes_off"];
    EXPECT_NEAR(first[0].get<double>(), -step, 9.0) << i;
    EXPECT_NEAR(first[1].get<double>(), -kSettlingLeft * step, 9.0) << i;
    EXPECT_EQ(doc["inputs"][i]["settled_after_readings"], 2) << i;
    // The share of the step the second reading kept, and the time
    // constant it bounds: the sample lies within a conversion of the switch.
    const nlohmann::json& input = doc["inputs"][i];
    double kept = input["step_kept"][1], sigma = input["step_kept_sigma"];
    EXPECT_NEAR(kept, kSettlingLeft, 3 * sigma) << i;
    EXPECT_GE(input["time_constant_at_most_seconds"].get<double>(), kSimSettlingNs * 1e-9) << i;
  }
  EXPECT_EQ(doc["recommended_settle"], 2);
  // The grounded input sits at 0 V: a short would give the same.
  const nlohmann::json& ground = doc["inputs"][4];
  EXPECT_NEAR(ground["mean_volts"].get<double>(), 0.0, 1.5 * kVoltsPerCode);
  EXPECT_EQ(ground["flags"], nlohmann::json::array({"zero_volts"}));
}

TEST_F(CharacteriseSimTest, ScanCallsASineMovingAtEveryAveraging) {
  for (const char* averaging : {"1", "16"}) {
    nlohmann::json doc = RunJson({"scan", "-i", "3/14", "-a", averaging});
    nlohmann::json flags = doc["inputs"][0]["flags"];
    EXPECT_EQ(flags[0], "moving") << averaging << " " << flags;
    for (const nlohmann::json& flag : flags) EXPECT_NE(flag, "open") << averaging;
  }
}

TEST_F(CharacteriseSimTest, GroundedInputShowsTheConvertersNoise) {
  nlohmann::json doc =
      RunJson({"noise", "-i", "3/12", "--averagings", "1,4", "-n", "4096", "-l", "1:enob>=12.5"});
  EXPECT_NEAR(doc["averagings"][0]["sigma_codes"].get<double>(), kSimNoiseCodes, 0.12);
  EXPECT_NEAR(doc["averagings"][0]["mean_volts"].get<double>(), 0.0, 0.5 * kVoltsPerCode);
  EXPECT_EQ(doc["limits"][0]["pass"], true);
}

TEST_F(CharacteriseSimTest, ReferenceStopsAveragingDownAtItsFlickerFloor) {
  nlohmann::json doc = RunJson({"allan", "-i", "3/13", "--rate", "1kHz", "-s", "10s"});
  EXPECT_NEAR(doc["mean_volts"].get<double>(), kSimReferenceVolts, 5 * kVoltsPerCode);
  // White noise of 2.2 codes at one interval, then the flicker floor of
  // about 0.4 code from tenths of a second on: the minimum lies there.
  double first = doc["points"][0]["allan_deviation_volts"];
  EXPECT_NEAR(first, kSimNoiseCodes * kVoltsPerCode, 0.15 * kSimNoiseCodes * kVoltsPerCode);
  double floor = doc["minimum"]["allan_deviation_volts"];
  EXPECT_GT(floor, 0.25 * kSimFlickerFloorCodes * kVoltsPerCode);
  EXPECT_LT(floor, 2.0 * kSimFlickerFloorCodes * kVoltsPerCode);
  EXPECT_GE(doc["minimum"]["tau_seconds"].get<double>(), 0.1);
  // The drift of 1 uV/s is below what 10 s of flicker can resolve; the
  // figure stays within what the flicker allows.
  EXPECT_LT(std::fabs(doc["drift_volts_per_second"].get<double>()), 50e-6);
}

// Both test signals of the simulated board at the default count, run side
// by side. The missing codes have no hit at all; a wide code (twice a step,
// its neighbours half) stands well above both neighbours, though the model's
// scatter of the ordinary codes (up to +-0.5) and 32 hits a code (0.18) put
// some of them as high.
// The INL of the simulated converter's transitions about their best line,
// which its bow and scatter make.
constexpr double kSimBestFitInlCodes = 2.30;

TEST_F(CharacteriseSimTest, LinearityFindsTheConvertersMissingAndWideCodes) {
  // Short records, so each code's DNL is known to about 0.25 code only;
  // the fits use each reading's time, so the gaps of a busy machine cost
  // readings, never accuracy.
  const char* signals[] = {"sine", "ramp"};
  pid_t runs[2];
  for (int i = 0; i < 2; ++i)
    runs[i] =
        Start({"linearity", "-i", i == 0 ? "3/14" : "3/15", "--signal", signals[i], "-n", "1500000",
               "-l", "missing=0", "--json", "-o", std::string(signals[i]) + ".csv"});
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Wait(runs[i]), 1) << signals[i];
  for (const char* signal : signals) {
    ASSERT_EQ(
        Run({"linearity", "--signal", signal, "--from", std::string(signal) + ".csv", "--json"}), 0)
        << Read("stderr");
    nlohmann::json doc = nlohmann::json::parse(Read("stdout"), nullptr, false);
    ASSERT_TRUE(doc.is_object()) << signal;
    ASSERT_EQ(doc["judged"], true) << doc["not_judged"];
    nlohmann::json missing = nlohmann::json::array();
    for (uint16_t code : kSimMissingCodes) missing.push_back(code);
    EXPECT_EQ(doc["missing_listed"], missing) << signal;
    const nlohmann::json &dnl = doc["dnl"], &sigma = doc["dnl_sigma"];
    int first = doc["first_code"];
    for (uint16_t code : kSimWideCodes) {
      double u = sigma[code - first];
      EXPECT_LT(u, 0.35) << signal;
      EXPECT_NEAR(dnl[code - first].get<double>(), 1.0, 4 * u) << signal << " " << code;
      EXPECT_NEAR(dnl[code - first - 1].get<double>(), -0.5, 4 * u) << signal << " " << code;
    }
    // The largest of many uncertain INLs lies above the true one by a few
    // of their sigmas.
    double inl = doc["inl_best_fit_max"]["inl"], inlSigma = doc["inl_best_fit_max"]["sigma"];
    EXPECT_NEAR(std::fabs(inl), kSimBestFitInlCodes, 0.5 + 3 * inlSigma) << signal;
    // A record this short is told how long one would have to be.
    EXPECT_GT(doc["readings_for_dnl_sigma"]["readings"].get<double>(), 1.5e6) << signal;
  }
  nlohmann::json sine = nlohmann::json::parse(
      (Run({"linearity", "--from", "sine.csv", "--json"}), Read("stdout")), nullptr, false);
  EXPECT_NEAR(sine["fit"]["frequency_hz"].get<double>(), kSimSineHertz, 1e-5);
  EXPECT_NEAR(sine["fit"]["amplitude_volts"].get<double>(), kSimSineVolts, 0.001);
}

// A ramp's codes as capture writes them: `hits` readings of each code from
// 1000 to 3000.
std::string RampCsv(int hits) {
  std::string csv = "index,seconds,channel,sub_channel,averaging,volts,code,digital_input\n";
  long index = 0;
  for (int code = 1000; code <= 3000; ++code) {
    for (int i = 0; i < hits; ++i, ++index) {
      char row[96];
      std::snprintf(row, sizeof row, "%ld,%.6f,3,15,1,%.6f,%d,0\n", index, index * 12e-6,
                    (code - 32768) * kVoltsPerCode, code);
      csv += row;
    }
  }
  return csv;
}

TEST_F(CharacteriseSimTest, LinearityDoesNotJudgeWhatIsNotASweepAcrossTheRange) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"linearity", "-i", "0/0", "-n", "20000"}, "the input is steady"},
      {{"linearity", "--signal", "ramp", "--from", "ramp.csv"}, "not both ends of the range"},
      {{"linearity", "-i", "3/14", "-n", "100000"}, "take at least"},
  };
  Write("ramp.csv", RampCsv(20));
  for (Case& c : cases) {
    EXPECT_EQ(Run(c.args), 4) << c.says;
    EXPECT_NE(Read("stdout").find("not judged: "), std::string::npos) << Read("stdout");
    EXPECT_NE(Read("stdout").find(c.says), std::string::npos) << Read("stdout");
    EXPECT_EQ(Read("stdout").find("missing codes"), std::string::npos) << c.says;
    c.args.push_back("--json");
    nlohmann::json doc = RunJson(c.args, 4);
    EXPECT_EQ(doc["judged"], false) << c.says;
    EXPECT_EQ(doc["status"], 4) << c.says;
    EXPECT_FALSE(doc.contains("missing_codes")) << c.says;
    EXPECT_NE(Read("stderr").find(c.says), std::string::npos) << Read("stderr");
  }
  // A limit on a record that cannot answer is neither passed nor failed.
  EXPECT_EQ(Run({"linearity", "-i", "0/0", "-n", "20000", "-l", "inl<=3"}), 4);
  EXPECT_NE(Read("stdout").find("limit inl<=3"), std::string::npos) << Read("stdout");
  EXPECT_EQ(Read("stdout").find("FAIL"), std::string::npos) << Read("stdout");
}

TEST_F(CharacteriseSimTest, BadInputGivesAClearOutcome) {
  Write("bad.csv",
        "index,seconds,channel,sub_channel,averaging,volts,code,digital_input\n"
        "0,0.000010,0,0,1,-3.600000,9175,0\n"
        "1,0.000020,0,0,one,-3.600000,9175,0\n");
  EXPECT_EQ(Run({"noise", "--from", "bad.csv"}), 2);
  EXPECT_NE(Read("stderr").find("bad.csv, line 3"), std::string::npos) << Read("stderr");
  EXPECT_EQ(Run({"noise", "--from", "none.csv"}), 2);
  EXPECT_NE(Read("stderr").find("none.csv"), std::string::npos);
  // No board at 544: status 3, and no output file made.
  EXPECT_EQ(Run({"scan", "-b", "544", "-o", "x.csv", "-p", "x.svg"}), 3);
  EXPECT_NE(Read("stderr").find("Model Q47 not found at ADC 544"), std::string::npos);
  EXPECT_FALSE(Exists("x.csv"));
  EXPECT_FALSE(Exists("x.svg"));
  EXPECT_EQ(Run({"allan", "--averagings", "1"}), 2);
  EXPECT_EQ(Run({"linearity", "--help"}), 0);
  EXPECT_NE(Read("stdout").find("Usage: q47-sim linearity"), std::string::npos);
  EXPECT_EQ(Run({"scan", "--version"}), 0);
  EXPECT_EQ(Read("stdout"), "q47-sim scan 1.0\n");
}

// A file name that is not UTF-8 (a Latin-1 one) still gets its document,
// the byte replaced, from every subcommand that reads a file back.
TEST_F(CharacteriseSimTest, AFileNameThatIsNotUtf8StillGetsItsDocument) {
  const std::string name = "r\xe9sultat.csv";
  ASSERT_EQ(Run({"capture", "-n", "300", "-c", "3", "-e", "12", "-o", name, "-q"}), 0);
  for (const char* command : {"capture", "noise", "allan", "scan", "linearity", "sine"}) {
    nlohmann::json doc = RunJson({command, "--from", name}, Run({command, "--from", name, "-q"}));
    ASSERT_FALSE(doc.is_discarded()) << command << ": " << Read("stderr");
    EXPECT_EQ(doc["from"], "r\xef\xbf\xbdsultat.csv") << command;
  }
}

// A record of two inputs is not pooled into one input's figures: refused
// with both named and how to pick one, judged once one is picked.
TEST_F(CharacteriseSimTest, ARecordOfSeveralInputsIsJudgedOneInputAtATime) {
  std::string rows = "index,seconds,channel,sub_channel,averaging,volts,code,digital_input\n";
  for (int i = 0; i < 64; ++i) {
    int code = i % 2 ? 40000 + i % 4 : 9175 + i % 3;
    char row[120];
    std::snprintf(row, sizeof row, "%d,0.%06d,%d,%d,1,%.6f,%d,0\n", i, 10 * (i + 1), i % 2 ? 3 : 1,
                  i % 2 ? 12 : 3, (code - 32768) * 0.000152588, code);
    rows += row;
  }
  Write("two.csv", rows);
  for (const char* command : {"noise", "allan", "linearity"}) {
    EXPECT_EQ(Run({command, "--from", "two.csv"}), 2) << command;
    EXPECT_NE(Read("stderr").find("several inputs (1/3, 3/12)"), std::string::npos)
        << Read("stderr");
    EXPECT_NE(Read("stderr").find("pick it with -i"), std::string::npos) << Read("stderr");
  }
  nlohmann::json one = RunJson({"noise", "--from", "two.csv", "-i", "3/12"});
  EXPECT_EQ(one["record"]["taken"], 32) << one.dump();
}

// The readings go through capture's output modules, in every form capture
// writes, and read back the same.
TEST_F(CharacteriseSimTest, TheReadingsTakeCapturesFormats) {
  ASSERT_EQ(Run({"noise", "-a", "4", "-n", "8", "--format", "ndjson", "-o", "r.ndjson", "-q"}), 0)
      << Read("stderr");
  EXPECT_EQ(Read("r.ndjson").rfind("{", 0), 0u) << Read("r.ndjson");
  nlohmann::json back = RunJson({"noise", "--from", "r.ndjson"});
  EXPECT_EQ(back["record"]["taken"], 8) << back.dump();
  ASSERT_EQ(Run({"scan", "-i", "3/12", "-n", "4", "--format", "tsv", "--no-header", "-o", "-"}), 0);
  EXPECT_EQ(Read("stdout").find('#'), std::string::npos) << Read("stdout");
  EXPECT_NE(Read("stdout").find("\t3\t12\t"), std::string::npos) << Read("stdout");
}

TEST_F(CharacteriseSimTest, InterruptedRunKeepsWhatItTookAndSaysSo) {
  UseSteppedSimClock(false);  // a minute of the stepped clock could end before the signal
  pid_t pid = Start({"allan", "--rate", "1000", "-s", "60", "-o", "a.csv"});
  // Wait for rows to reach the file, then Ctrl-C.
  for (int i = 0; i < 600 && Read("a.csv").size() < 70000; ++i) usleep(10000);
  kill(pid, SIGINT);
  EXPECT_EQ(Wait(pid), 130);
  std::string out = Read("stdout");
  EXPECT_NE(out.find("interrupted after "), std::string::npos) << out;
  EXPECT_NE(out.find("Allan dev"), std::string::npos);
}

}  // namespace
