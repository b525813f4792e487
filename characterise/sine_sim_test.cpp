// q47-sim sine as a user runs it: on files of sines made with known
// distortion, noise, gaps and pacing, and on the simulated board's clipping
// sine; the figures, the limits and the records it refuses to judge.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "board/board.h"
#include "testing/older_rows.h"
#include "testing/program_run.h"
#include "testing/temp_dir_fixture.h"

namespace {

constexpr double kPi = std::numbers::pi;

// A sine in codes about the middle code, with a third harmonic `third`
// below it (dBc), white noise of `noise` codes, `readings` readings from 0
// `spacing` apart (each moved by up to `jitter` of a spacing, none when
// paced), and a gap of `gapSeconds` a third of the way in.
struct Signal {
  double hertz = 13;
  double amplitudeCodes = 4.5 / kVoltsPerCode;
  double thirdDbc = -80;
  double noise = 2.2;
  int readings = 200000;
  double spacing = 12e-6;
  double jitter = 0.15;
  double gapSeconds = 0;
  double rate = 0;  // the header's pace; 0 unpaced
};

class SineSimTest : public TempDirTest {
 protected:
  SineSimTest() : TempDirTest("q47-sine-sim-") {}
  void SetUp() override {
    TempDirTest::SetUp();
    UseSteppedSimClock(true);  // the simulated board's data whatever the machine's load
  }
  // The readings of `s` as capture's CSV.
  void WriteRecord(const std::string& name, const Signal& s) {
    std::mt19937_64 random(11);
    std::normal_distribution<double> gauss(0, s.noise);
    std::uniform_real_distribution<double> shift(-s.jitter / 2, s.jitter / 2);
    const double third = s.amplitudeCodes * std::pow(10, s.thirdDbc / 20);
    std::FILE* f = std::fopen((dir_ + "/" + name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f,
                 "# q47-sim sine 1.0\n# started 2027-01-02T04:00:00Z\n"
                 "# adc 600, averaging 1, inputs 3/11, rate %.3f\n"
                 "index,seconds,channel,sub_channel,averaging,volts,code,digital_input\n",
                 s.rate);
    for (int i = 0; i < s.readings; ++i) {
      double t = s.spacing * (i + (s.rate > 0 ? 0 : 1 + shift(random)));  // none before 0
      if (i >= s.readings / 3) t += s.gapSeconds;
      const double phase = 2 * kPi * s.hertz * t + 0.4;
      double v = s.amplitudeCodes * std::sin(phase) + third * std::sin(3 * phase + 1) +
                 gauss(random) + 32768;
      int code = static_cast<int>(std::lround(std::fmin(std::fmax(v, 0), 65535)));
      std::fprintf(f, "%d,%.9f,3,11,1,%.6f,%d,0\n", i, t, (code - 32768) * kVoltsPerCode, code);
    }
    std::fclose(f);
  }
  // A record as the board gives it: each reading 11.8 us long, 0.2 us after
  // the one before, its value the sine as it stood 6 us after the reading
  // before ended (when its conversion was started); every 50th reading
  // comes after a wait of `waitUs`, every 997th takes `interruptUs` more.
  void WriteBoardRecord(const std::string& name, double waitUs, double interruptUs) {
    std::mt19937_64 random(12);
    std::normal_distribution<double> gauss(0, 2.2);
    std::FILE* f = std::fopen((dir_ + "/" + name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f,
                 "# q47-sim sine 1.0\n# started 2027-01-02T04:00:00Z\n"
                 "# adc 600, averaging 1, inputs 3/11, rate 0.000\n"
                 "index,seconds,channel,sub_channel,averaging,volts,code,digital_input,"
                 "end_seconds\n");
    double end = 0;
    for (int i = 0; i < 200000; ++i) {
      const double start = end + 0.2e-6 + (i % 50 == 49 ? waitUs * 1e-6 : 0);
      const double sampled = end + 6e-6;
      end = start + 11.8e-6 + (i % 997 == 500 ? interruptUs * 1e-6 : 0);
      const double v = 29491 * std::sin(2 * kPi * 13 * sampled) + gauss(random) + 32768;
      const int code = static_cast<int>(std::lround(v));
      std::fprintf(f, "%d,%.9f,3,11,1,%.6f,%d,0,%.9f\n", i, start, (code - 32768) * kVoltsPerCode,
                   code, end);
    }
    std::fclose(f);
  }
  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), Q47_SIM_PATH);
    return ExitStatusOf(StartProgramInDir(dir_, std::move(args)));
  }
  nlohmann::json RunJson(std::vector<std::string> args, int expected) {
    args.push_back("--json");
    EXPECT_EQ(Run(args), expected) << Read("stderr");
    return nlohmann::json::parse(Read("stdout"), nullptr, false);
  }
};

TEST_F(SineSimTest, FiguresOfAKnownSineWithAGap) {
  Signal s;
  s.gapSeconds = 0.004;  // a reading process that lost the processor
  WriteRecord("r.csv", s);
  nlohmann::json doc = RunJson({"sine", "--from", "r.csv", "-l", "sinad>=70", "-l", "thd<=-75",
                                "-l", "frequency=13+-0.0013", "-l", "enob>=12"},
                               0);
  ASSERT_TRUE(doc.is_object());
  EXPECT_EQ(doc["judged"], true);
  EXPECT_EQ(doc["left_out"], 1);  // the reading after the gap
  const nlohmann::json& fit = doc["fit"];
  EXPECT_EQ(fit["method"], "four-parameter");
  EXPECT_NEAR(fit["frequency_hz"].get<double>(), 13, 1e-5);
  EXPECT_NEAR(fit["amplitude_volts"].get<double>(), 4.5, 1e-4);
  // What the fundamental leaves: the noise, the rounding and the third
  // harmonic (2.95 codes at -80 dBc), 3.05 codes RMS.
  const double noise = std::sqrt(2.2 * 2.2 + 1.0 / 12 + 0.5 * std::pow(29491 * 1e-4, 2));
  EXPECT_NEAR(fit["residual_rms_codes"].get<double>(), noise, 0.03);
  EXPECT_NEAR(doc["sinad_db"].get<double>(), 20 * std::log10(29491 / std::sqrt(2) / noise), 0.1);
  EXPECT_NEAR(doc["enob_bits"].get<double>(), 16 - std::log2(noise * std::sqrt(12)), 0.02);
  EXPECT_NEAR(doc["thd_dbc"].get<double>(), -80, 0.5);
  // The harmonic fit takes the third away: the noise and the rounding are left.
  EXPECT_NEAR(doc["snr_db"].get<double>(),
              20 * std::log10(29491 / std::sqrt(2) / std::sqrt(2.2 * 2.2 + 1.0 / 12)), 0.1);
  EXPECT_EQ(doc["largest_harmonic"], 3);
  EXPECT_NEAR(doc["harmonics"][1]["level_dbc"].get<double>(), -80, 0.5);
  EXPECT_EQ(doc["sfdr"]["judged"], false);  // not paced
  for (const nlohmann::json& verdict : doc["limits"]) EXPECT_EQ(verdict["pass"], true);
  EXPECT_EQ(Run({"sine", "--from", "r.csv", "-q", "-l", "sinad>=90"}), 1);
  // A figure that the record cannot give is not judged: status 4.
  EXPECT_EQ(Run({"sine", "--from", "r.csv", "-q", "-l", "sfdr>=60"}), 4);
  // The sine's known frequency: the three-parameter fit.
  doc = RunJson({"sine", "--from", "r.csv", "--frequency", "13Hz"}, 0);
  EXPECT_EQ(doc["fit"]["method"], "three-parameter");
  EXPECT_EQ(doc["fit"]["frequency_sigma_hz"], 0.0);
  EXPECT_NEAR(doc["fit"]["amplitude_volts"].get<double>(), 4.5, 1e-4);
}

// A reading's value is as old as the command that started its conversion,
// which ended the reading before: fitted there, waits between readings cost
// nothing, and the readings an interruption leaves in doubt are left out.
TEST_F(SineSimTest, ReadingsAreFittedWhenTheirConversionsWereTaken) {
  WriteBoardRecord("b.csv", 40, 300);
  nlohmann::json doc = RunJson({"sine", "--from", "b.csv"}, 0);
  ASSERT_TRUE(doc.is_object());
  EXPECT_EQ(doc["timing"]["instants"], "conversions");
  EXPECT_NEAR(doc["timing"]["median_duration_seconds"].get<double>(), 11.8e-6, 1e-9);
  // The first, and each interrupted one with the one after it.
  EXPECT_EQ(doc["left_out"], 1 + 2 * (200000 / 997 + (200000 % 997 > 500)));
  // The noise and the rounding alone: a wait of 40 us at a slope of up to
  // 2.4 codes a microsecond would add hundreds of codes to every 50th.
  const double noise = std::sqrt(2.2 * 2.2 + 1.0 / 12);
  EXPECT_NEAR(doc["fit"]["residual_rms_codes"].get<double>(), noise, 0.02);
  EXPECT_NEAR(doc["sinad_db"].get<double>(), 20 * std::log10(29491 / std::sqrt(2) / noise), 0.05);
}

TEST_F(SineSimTest, PacedRecordGivesTheSpurAndCoherentFrequencies) {
  Signal s;
  s.readings = 5000;
  s.rate = 1000;
  s.spacing = 1e-3;
  s.thirdDbc = -70;
  WriteRecord("p.csv", s);
  nlohmann::json doc = RunJson({"sine", "--from", "p.csv", "-p", "p.svg", "-l", "sfdr>=65"}, 0);
  ASSERT_TRUE(doc.is_object());
  EXPECT_EQ(doc["sfdr"]["judged"], true);
  EXPECT_EQ(doc["sfdr"]["window"], "7-term Blackman-Harris");
  EXPECT_NEAR(doc["sfdr"]["spur_hz"].get<double>(), 39, 0.1);  // the third harmonic
  EXPECT_NEAR(doc["sfdr"]["sfdr_db"].get<double>(), 70, 0.3);
  // 13 Hz over 5000 readings at 1000 a second is 65 periods, which shares
  // the factor 5: the nearest coherent choices are 63 and 67 periods.
  const nlohmann::json& coherent = doc["coherent_frequencies"];
  ASSERT_EQ(coherent.size(), 4u);
  EXPECT_EQ(coherent[1]["periods"], 63);
  EXPECT_NEAR(coherent[1]["frequency_hz"].get<double>(), 12.6, 1e-9);
  EXPECT_EQ(coherent[2]["periods"], 67);
  const std::string svg = Read("p.svg");
  for (const char* part : {"readings and the fit", "residual against time", "harmonic levels"})
    EXPECT_NE(svg.find(part), std::string::npos) << part;
}

// A spectrum takes the readings in their slots of the pace's grid: a few
// slots lost to a gap leave the spur where it was, too many leave SFDR not
// judged.
TEST_F(SineSimTest, SpectrumNeedsThePacesGridAlmostWhole) {
  Signal s;
  s.readings = 5000;
  s.rate = 1000;
  s.spacing = 1e-3;
  s.thirdDbc = -70;
  s.gapSeconds = 0.02;  // 20 slots, 0.4 %
  WriteRecord("p.csv", s);
  nlohmann::json doc = RunJson({"sine", "--from", "p.csv"}, 0);
  ASSERT_TRUE(doc.is_object());
  EXPECT_EQ(doc["sfdr"]["judged"], true);
  EXPECT_NEAR(doc["sfdr"]["sfdr_db"].get<double>(), 70, 0.3);
  s.gapSeconds = 0.08;  // 1.6 %
  WriteRecord("p.csv", s);
  doc = RunJson({"sine", "--from", "p.csv", "-l", "sfdr>=60"}, 4);
  ASSERT_TRUE(doc.is_object());
  EXPECT_EQ(doc["sfdr"]["judged"], false);
  EXPECT_NE(doc["sfdr"]["why"].get<std::string>().find("1 %"), std::string::npos);
  EXPECT_NEAR(doc["sinad_db"].get<double>(), 69.6, 0.3);  // the other figures stand
}

TEST_F(SineSimTest, RecordsThatCannotAnswerAreNotJudged) {
  struct Case {
    const char* what;
    Signal signal;
    const char* why;
  } cases[] = {
      {"two periods",
       {.hertz = 1, .readings = 2000, .spacing = 1e-3, .rate = 1000},
       "fewer than 3 periods"},
      {"near half the rate",
       {.hertz = 450, .readings = 2000, .spacing = 1e-3, .rate = 1000},
       "0.4 of the reading rate"},
      {"clipping", {.amplitudeCodes = 33000, .readings = 20000}, "clips"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteRecord("n.csv", c.signal);
    nlohmann::json doc = RunJson({"sine", "--from", "n.csv", "-l", "sinad>=1"}, 4);
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(doc["judged"], false);
    EXPECT_NE(doc["not_judged"].get<std::string>().find(c.why), std::string::npos)
        << doc["not_judged"];
    EXPECT_FALSE(doc.contains("sinad_db"));
  }
}

// The signal generator's sine through the simulated converter: its noise
// and its bow, whose third harmonic is the largest.
TEST_F(SineSimTest, TheGeneratorsSineThroughTheConverter) {
  nlohmann::json doc = RunJson(
      {"sine", "--generator", "3/11=sine:4.5V:13Hz", "-i", "3/11", "-s", "2", "-p", "g.svg"}, 0);
  ASSERT_TRUE(doc.is_object());
  EXPECT_EQ(doc["timing"]["instants"], "conversions");
  EXPECT_NEAR(doc["fit"]["frequency_hz"].get<double>(), 13, 13e-4);
  EXPECT_NEAR(doc["fit"]["amplitude_volts"].get<double>(), 4.5, 0.002 * 4.5);
  EXPECT_GT(doc["enob_bits"].get<double>(), 12.0);
  EXPECT_LT(doc["enob_bits"].get<double>(), 13.6);
  EXPECT_LT(doc["thd_dbc"].get<double>(), -75);
  EXPECT_EQ(doc["largest_harmonic"], 3);
  EXPECT_EQ(doc["clipped"], 0);
}

// Above averaging 1 the fits take each reading's exact mean: the console's
// floor of it adds its rounding (1/sqrt 12 code RMS) to the residual and
// its bias ((n - 1) / 2n code) to the offset, which a file without the sums
// (an older capture's) cannot take away.
TEST_F(SineSimTest, AveragedReadingsAreFittedOnTheirExactMeans) {
  nlohmann::json exact = RunJson({"sine", "--generator", "3/11=sine:4.5V:13Hz", "-i", "3/11", "-a",
                                  "16", "-s", "1", "-o", "w.csv"},
                                 0);
  ASSERT_TRUE(exact.is_object());
  EXPECT_EQ(exact["exact_mean_and_sigma"], true);
  std::ofstream(dir_ + "/old.csv") << WithoutCodeSums(Read("w.csv"));
  nlohmann::json floored = RunJson({"sine", "--from", "old.csv"}, 0);
  ASSERT_TRUE(floored.is_object());
  EXPECT_EQ(floored["exact_mean_and_sigma"], false);
  EXPECT_EQ(floored["readings"], exact["readings"]);
  const double e = exact["fit"]["residual_rms_codes"], f = floored["fit"]["residual_rms_codes"];
  EXPECT_NEAR(std::sqrt(f * f - e * e), 1 / std::sqrt(12.0), 0.03);
  EXPECT_GT(exact["enob_bits"].get<double>(), floored["enob_bits"].get<double>());
  const double bias =
      (exact["fit"]["offset_volts"].get<double>() - floored["fit"]["offset_volts"].get<double>()) /
      kVoltsPerCode;
  EXPECT_NEAR(bias, 15.0 / 32, 0.03);
}

TEST_F(SineSimTest, TheBoardsOwnSineClipsAndALevelIsNoSine) {
  EXPECT_EQ(Run({"sine", "-i", "3/14", "-n", "20000"}), 4);
  EXPECT_NE(Read("stdout").find("not judged: the signal clips"), std::string::npos);
  EXPECT_NE(Read("stdout").find("--generator"), std::string::npos);
  nlohmann::json doc = RunJson({"sine", "-i", "1/2", "-n", "5000"}, 4);
  EXPECT_NE(doc["not_judged"].get<std::string>().find("no sine"), std::string::npos);
}

}  // namespace
