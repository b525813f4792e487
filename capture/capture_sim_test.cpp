// q47-sim capture as a user runs it: its CSV, summary and limits agree with
// one another and with the simulated input's level, Ctrl-C keeps every row,
// and the settings file is read, never written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "polled/block_stats.h"
#include "testing/program_run.h"
#include "testing/pty_child.h"
#include "testing/settings_file.h"
#include "testing/temp_dir.h"

namespace {

struct Row {
  long index;
  double seconds;
  std::string input;  // channel,sub_channel,averaging
  std::string volts;
  int code;
  int digital;
  double end;  // seconds
};

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A newline at the end of the text adds no empty line: "a\nb\n" gives two lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The rows after the comment lines and the column names; a row that does
// not parse fails the test.
std::vector<Row> Rows(const std::string& csv) {
  std::vector<std::string> lines = Lines(csv);
  size_t first = 0;
  while (first < lines.size() && lines[first].rfind("#", 0) == 0) ++first;
  EXPECT_EQ(first, 3u) << "the program, the start time and the settings";
  EXPECT_LT(first, lines.size());
  if (first >= lines.size()) return {};
  EXPECT_EQ(lines[first],
            "index,seconds,channel,sub_channel,averaging,volts,code,digital_input,end_seconds,"
            "code_sum");
  std::vector<Row> rows;
  for (size_t i = first + 1; i < lines.size(); ++i) {
    std::vector<std::string> f;
    std::istringstream in(lines[i]);
    for (std::string field; std::getline(in, field, ',');) f.push_back(field);
    EXPECT_EQ(f.size(), 10u) << lines[i];
    if (f.size() != 10) break;
    rows.push_back(Row{std::stol(f[0]), std::stod(f[1]), f[2] + "," + f[3] + "," + f[4], f[5],
                       std::stoi(f[6]), std::stoi(f[7]), std::stod(f[8])});
    EXPECT_GT(rows.back().end, rows.back().seconds) << "a reading ends after it starts";
  }
  return rows;
}

// The number after `label` at the start of a summary line.
double SummaryValue(const std::string& summary, const std::string& label) {
  // The first line that starts with the label wins, so with several inputs this is the first one's
  // value. stod skips the blanks before the number and stops at the unit after it.
  for (const std::string& line : Lines(summary))
    if (line.rfind(label, 0) == 0) return std::stod(line.substr(label.size()));
  ADD_FAILURE() << "no line " << label << " in\n" << summary;
  // NaN equals nothing and is near nothing, so the caller's comparison fails as well.
  return NAN;
}

// Gives the first match, or an empty string. A search within that empty string finds nothing, so a
// missing line fails the caller's check too.
std::string LineWith(const std::string& text, const std::string& part) {
  for (const std::string& line : Lines(text))
    if (line.find(part) != std::string::npos) return line;
  return "";
}

// Rounds to the six decimals of the CSV's volts, so that values can be compared as printed and not
// by their last bits.
std::string Fixed6(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

// A settings file as the other program of the family leaves it: channel 1,
// sub-channel 3 (code 19), averaging 4, and values of its own.
std::string SettingsFile() {
  std::vector<std::string> lines = SettingsFileLines(600, 4, 19);
  lines[1] = "12500.250000";
  lines[3] = "7";
  for (int i = 0; i < 65; ++i) lines[7 + i] = std::to_string(i * 3 + 1);
  lines[72] = lines[73] = "42";
  return JoinedSettingsLines(lines);
}

class CaptureSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("q47-capture-sim-");
    ASSERT_NE(dir_, "");
    UseSteppedSimClock(true);
  }
  void TearDown() override { RemoveTempDir(dir_); }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
  }
  std::string Read(const std::string& name) { return ReadFile(dir_ + "/" + name); }
  // Starts q47-sim capture in the test's directory, its output in files
  // (standard error on `errFd` when one is given, standard output on
  // `outFd`; -2 leaves that one closed).
  pid_t Start(std::vector<std::string> args, int errFd = -1, int outFd = -1) {
    args.insert(args.begin(), {Q47_SIM_PATH, "capture"});
    return StartProgramInDir(dir_, std::move(args), errFd, outFd);
  }
  // The exit status, or -1 when it did not exit by itself.
  static int Wait(pid_t pid) { return ExitStatusOf(pid); }
  int Run(std::vector<std::string> args) { return Wait(Start(std::move(args))); }
  // Waits until the capture has written `bytes` of its file `name`.
  void AwaitFile(const std::string& name, off_t bytes) {
    struct stat st {};
    for (int i = 0; i < 3000 && (stat((dir_ + "/" + name).c_str(), &st) != 0 || st.st_size < bytes);
         ++i)
      usleep(10000);
    ASSERT_GE(st.st_size, bytes) << "the capture did not get going";
  }
  std::string dir_;
};

TEST_F(CaptureSimTest, CsvSummaryAndLimitsAgreeWithTheInputsLevel) {
  const std::string settingsFile = SettingsFile();
  Write("Q47ewin.cfg", settingsFile);
  int status = Run({"--readings", "3000", "--output", "r.csv", "--plot", "p.svg", "--limit",
                    "mean=-0.96+-0.005", "--limit", "sigma<=0.0005", "--limit", "eres>=14",
                    "--limit", "sigma<=0.00001"});
  EXPECT_EQ(status, 1) << "the last limit fails";
  std::string summary = Read("stdout");

  std::vector<Row> rows = Rows(Read("r.csv"));
  ASSERT_EQ(rows.size(), 3000u);
  double sum = 0, previous = 0;
  int low = 65536, high = -1, on = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    ASSERT_EQ(r.index, static_cast<long>(i));
    ASSERT_GE(r.seconds, previous);
    previous = r.seconds;
    ASSERT_EQ(r.input, "1,3,4");  // from the settings file
    ASSERT_EQ(r.volts, Fixed6((r.code - 32768.0) * kVoltsPerCode)) << i;
    sum += r.code;
    low = std::min(low, r.code);
    high = std::max(high, r.code);
    on += r.digital;
  }
  double meanCode = sum / 3000;
  double squares = 0;
  for (const Row& r : rows) squares += (r.code - meanCode) * (r.code - meanCode);
  double mean = (meanCode - 32768) * kVoltsPerCode;
  double stdDev = std::sqrt(squares / 3000) * kVoltsPerCode;

  EXPECT_NEAR(mean, -0.96, 0.003) << "channel 1, sub-channel 3 of the simulated board";
  EXPECT_EQ(SummaryValue(summary, "readings"), 3000);
  EXPECT_NEAR(SummaryValue(summary, "mean"), mean, 6e-7);
  EXPECT_NEAR(SummaryValue(summary, "standard deviation"), stdDev, 6e-7);
  EXPECT_EQ(Fixed6(SummaryValue(summary, "minimum")), Fixed6((low - 32768.0) * kVoltsPerCode));
  EXPECT_EQ(Fixed6(SummaryValue(summary, "maximum")), Fixed6((high - 32768.0) * kVoltsPerCode));
  EXPECT_EQ(SummaryValue(summary, "block-rule resolution"), EffectiveResolution(stdDev));
  EXPECT_NEAR(SummaryValue(summary, "noise-free resolution"), std::log2(65536.0 / (high - low)),
              0.05);
  EXPECT_NEAR(SummaryValue(summary, "digital input on"), 100.0 * on / 3000, 0.05);

  std::string meanText = Fixed6(SummaryValue(summary, "mean"));
  EXPECT_NE(LineWith(summary, "limit mean=-0.96+-0.005").find("measured " + meanText + " V"),
            std::string::npos)
      << summary;
  EXPECT_NE(LineWith(summary, "limit mean=").find("PASS"), std::string::npos);
  EXPECT_NE(LineWith(summary, "limit sigma<=0.0005 ").find("PASS"), std::string::npos);
  EXPECT_NE(LineWith(summary, "limit eres>=14").find("PASS"), std::string::npos);
  EXPECT_NE(LineWith(summary, "limit sigma<=0.00001").find("FAIL"), std::string::npos);

  EXPECT_EQ(Read("Q47ewin.cfg"), settingsFile) << "the settings file is never written";
  std::string lint = "xmllint --noout '" + dir_ + "/p.svg'";
  EXPECT_EQ(system(lint.c_str()), 0) << "the plot is well-formed XML";
}

TEST_F(CaptureSimTest, CtrlCInTheMiddleKeepsEveryRow) {
  UseSteppedSimClock(false);  // a minute of the stepped clock could end before the signal
  pid_t pid = Start({"--seconds", "60", "--output", "r.csv"});
  // Two buffers' worth written: the capture is well under way.
  struct stat st {};
  for (int i = 0; i < 2000 && (stat((dir_ + "/r.csv").c_str(), &st) != 0 || st.st_size < 140000);
       ++i)
    usleep(10000);
  ASSERT_GE(st.st_size, 140000) << "the capture did not get going";
  kill(pid, SIGINT);
  EXPECT_EQ(Wait(pid), 130) << "as a shell reports a program Ctrl-C ended";
  std::string csv = Read("r.csv");
  ASSERT_EQ(csv.back(), '\n') << "the last row is whole";
  std::vector<Row> rows = Rows(csv);
  ASSERT_FALSE(rows.empty());
  for (size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i].index, static_cast<long>(i));
  EXPECT_GT(csv.size(), static_cast<size_t>(st.st_size));  // the buffer in hand was written too
  EXPECT_EQ(SummaryValue(Read("stdout"), "readings"), static_cast<double>(rows.size()));
  EXPECT_LT(rows.back().seconds, 60.0);
  EXPECT_NE(
      LineWith(Read("stdout"), "interrupted after " + std::to_string(rows.size()) + " readings, "),
      "")
      << Read("stdout");
}

// With the CSV on standard output the summary goes to standard error, so the rows can be piped on.
// There is no settings file here, which explains the note about it and the default input 0/0; the
// averaging of 2 comes from the option.
TEST_F(CaptureSimTest, CsvOnStandardOutputForATimedCapture) {
  EXPECT_EQ(Run({"--seconds", "0.2", "--output", "-", "--averaging", "2"}), 0);
  std::vector<Row> rows = Rows(Read("stdout"));
  ASSERT_GE(rows.size(), 2u);
  EXPECT_LT(rows.back().seconds, 0.2) << "no reading started after the time was up";
  EXPECT_EQ(rows.back().input, "0,0,2");
  std::string err = Read("stderr");
  EXPECT_NE(err.find("Q47ewin.cfg could not be read"), std::string::npos);
  EXPECT_EQ(SummaryValue(err, "readings"), static_cast<double>(rows.size()));
  EXPECT_EQ(err.find('\r'), std::string::npos) << "no progress bar off a terminal";
}

TEST_F(CaptureSimTest, AProgressBarOnATerminalIsErasedAtTheEnd) {
  // On a terminal but for the summary, which goes to the file "stdout".
  PtyChild child;
  std::string dir = dir_;
  ASSERT_TRUE(StartPtyCall(
      child,
      [&dir] {
        if (chdir(dir.c_str()) != 0) _exit(126);
        int out = open("stdout", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        execl(Q47_SIM_PATH, Q47_SIM_PATH, "capture", "--seconds", "0.5", "--output", "r.csv",
              static_cast<char*>(nullptr));
        _exit(127);
      },
      24, 80));
  std::string bar;
  char buffer[4096];
  for (int idle = 0; !child.outputEnded && idle < 600;) {
    size_t n = ReadPty(child, buffer, sizeof buffer, 100);
    idle += n == 0;
    bar.append(buffer, n);
  }
  for (int i = 0; i < 3000 && !ReapPtyChild(child); ++i) usleep(10000);
  StopPtyChild(child);
  EXPECT_EQ(PtyExitStatus(child), 0);
  EXPECT_NE(bar.find("\r["), std::string::npos) << bar;
  EXPECT_NE(bar.find(" readings  "), std::string::npos) << bar;
  EXPECT_NE(bar.find("/s  "), std::string::npos) << bar;
  EXPECT_NE(bar.find(" s left"), std::string::npos) << bar;
  EXPECT_EQ(bar.substr(bar.size() - 4), "\r\x1b[K") << "erased at the end";
  EXPECT_EQ(Read("stdout").find('\r'), std::string::npos) << "the summary is clean";
}

}  // namespace

namespace {

// How a signal ends a capture: a counted one is cut short with the status
// a shell gives, a continuous one ends normally on Ctrl-C or SIGTERM.
struct EndingCase {
  const char* name;
  int signal;
  bool continuous;
  int status;
  const char* said;  // in the summary
};

// An interrupted capture ends with 128 plus the signal's number: 2 gives 130, 15 gives 143 and 1
// gives 129. A continuous capture has no other natural end, so after Ctrl-C or SIGTERM its limits
// decide, and the limit used here fails with status 1. A hang-up counts as an interruption in both
// modes.
const EndingCase kEndings[] = {
    {"CountedCtrlC", SIGINT, false, 130, "interrupted after "},
    {"CountedTerm", SIGTERM, false, 143, "interrupted after "},
    {"CountedHangUp", SIGHUP, false, 129, "interrupted after "},
    {"ContinuousCtrlC", SIGINT, true, 1, "limit sigma<=0.00001"},
    {"ContinuousTerm", SIGTERM, true, 1, "limit sigma<=0.00001"},
    {"ContinuousHangUp", SIGHUP, true, 129, "interrupted after "},
};

// Takes the directory and process helpers from the one base and the case from the other.
class CaptureEndingTest : public CaptureSimTest,
                          public ::testing::WithParamInterface<EndingCase> {};

TEST_P(CaptureEndingTest, EveryRowIsKeptAndTheStatusTellsTheEnding) {
  const EndingCase& c = GetParam();
  std::vector<std::string> args = {"--output", "r.csv", "--limit", "sigma<=0.00001"};
  // Both branches add two arguments. A hundred million readings are far more than can be taken
  // before the signal comes.
  args.insert(args.end(), {c.continuous ? "--continuous" : "--readings",
                           c.continuous ? "--quiet" : "100000000"});
  pid_t pid = Start(args);
  AwaitFile("r.csv", 70000);
  kill(pid, c.signal);
  EXPECT_EQ(Wait(pid), c.status);
  std::string csv = Read("r.csv");
  ASSERT_EQ(csv.back(), '\n');
  std::vector<Row> rows = Rows(csv);
  ASSERT_FALSE(rows.empty());
  // With the first index 0 and one row per reading, the last index is one less than the number of
  // rows.
  EXPECT_EQ(rows.back().index + 1, static_cast<long>(rows.size()));
  std::string out = Read("stdout");
  EXPECT_NE(out.find(c.said), std::string::npos) << out;
  if (!c.continuous) {
    std::string said =
        "interrupted after " + std::to_string(rows.size()) + " of 100000000 readings";
    EXPECT_NE(out.find(said), std::string::npos) << out;
  }
}

INSTANTIATE_TEST_SUITE_P(Capture, CaptureEndingTest, ::testing::ValuesIn(kEndings),
                         [](const auto& row) { return std::string(row.param.name); });

// A writer to a pipe without a reader gets SIGPIPE, which by default kills it, and Wait would then
// return -1. Status 2 shows that the program saw the failed write and reported it.
TEST_F(CaptureSimTest, AReaderThatGoesAwayIsNamedWithStatus2) {
  ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  pid_t pid = Start({"--readings", "10000000", "--quiet", "--output", "fifo"});
  // Opening a FIFO for reading blocks until the capture opens it for writing, so no other wait is
  // needed. One read proves that rows were flowing before the reader leaves.
  int reader = open((dir_ + "/fifo").c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  char some[1000];
  ASSERT_GT(read(reader, some, sizeof some), 0);
  close(reader);
  EXPECT_EQ(Wait(pid), 2) << "not killed by SIGPIPE";
  EXPECT_NE(Read("stderr").find("cannot write fifo: Broken pipe"), std::string::npos)
      << Read("stderr");
}

// Standard output that cannot take the summary: the script is told, and the
// verdicts are on standard error instead.
TEST_F(CaptureSimTest, AStandardOutputThatFailsIsStatus2AndTheVerdictsGoToStandardError) {
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  // Two ways to fail: writes to /dev/full end with "no space left", and -2 starts the program with
  // standard output closed.
  for (int outFd : {full, -2}) {
    EXPECT_EQ(Wait(Start({"-n", "100", "-q", "--limit", "sigma<=1"}, -1, outFd)), 2) << outFd;
    std::string err = Read("stderr");
    EXPECT_NE(err.find("cannot write the standard output"), std::string::npos) << err;
    EXPECT_NE(err.find("limit sigma<=1"), std::string::npos) << err;
  }
  close(full);
  // Here the rows themselves cannot be written, so the message names the file and not the standard
  // output.
  EXPECT_EQ(Run({"-n", "100", "-q", "--output", "/dev/full"}), 2);
  EXPECT_NE(Read("stderr").find("cannot write /dev/full: No space left"), std::string::npos);
}

TEST_F(CaptureSimTest, AClosedStandardErrorIsNotTakenByThePlot) {
  // With standard error closed, descriptor 2 is free and the next file opened could get it. The
  // CSV on standard output sends the summary to descriptor 2, so a plot opened there would have
  // the summary's text mixed into its XML. The checks look for the XML start and for the summary's
  // heading.
  EXPECT_EQ(Wait(Start({"-n", "2000", "-o", "-", "-p", "plot.svg"}, -2)), 0);
  std::string svg = Read("plot.svg");
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u) << svg.substr(0, 200);
  EXPECT_EQ(svg.find("Model Q47 at ADC 600: channel 0, sub-channel 0, averaging 1\nreadings"),
            std::string::npos);
}

// Paced readings start on the grid, each on or after its own grid point,
// never two in one period; at a rate beyond the bus the grid points passed
// are missed, and the summary counts as many as the file shows.
TEST_F(CaptureSimTest, PacedReadingsStartOnTheGrid) {
  struct Pace {
    const char* rate;
    double period;
    bool misses;
  };
  for (Pace pace : {Pace{"2kHz", 0.0005, false}, Pace{"100kHz", 0.00001, true}}) {
    EXPECT_EQ(Run({"--rate", pace.rate, "--readings", "400", "--output", "r.csv"}), 0);
    std::vector<Row> rows = Rows(Read("r.csv"));
    ASSERT_EQ(rows.size(), 400u) << pace.rate;
    long slot = -1;
    for (const Row& r : rows) {
      long next = std::lround(std::floor(r.seconds / pace.period + 1e-6));
      ASSERT_GT(next, slot) << "two readings in one period at " << r.seconds << " " << pace.rate;
      slot = next;
    }
    std::string out = Read("stdout");
    EXPECT_LE(SummaryValue(out, "rate reached"), 1.00005 / pace.period) << out;
    EXPECT_EQ(SummaryValue(out, "missed deadlines"), static_cast<double>(slot - 399)) << out;
    double longest = 0;
    for (const Row& r : rows) longest = std::max(longest, r.end - r.seconds);
    EXPECT_NEAR(SummaryValue(out, "longest reading"), longest * 1e6, 0.001) << out;
    EXPECT_EQ(slot > 399, pace.misses) << pace.rate;
  }
}

// On the stepped clock a run sees the same signal at the same times however
// busy the machine is: two runs write the same rows.
TEST_F(CaptureSimTest, TheSteppedClockGivesTheSameRowsEveryRun) {
  std::string rows[2];
  for (std::string& text : rows) {
    ASSERT_EQ(Run({"--rate", "5kHz", "-n", "2000", "-i", "3/14", "-o", "r.csv"}), 0);
    for (const std::string& line : Lines(Read("r.csv")))
      if (line.rfind("#", 0) != 0) text += line + "\n";  // not the start time
  }
  EXPECT_EQ(rows[0], rows[1]);
  EXPECT_GT(rows[0].size(), 2000u * 40);
}

// A generator's sine through the whole program: 4.5 V does not clip, and
// its peaks lie where the converter puts 4.5 V, bow and noise on them.
TEST_F(CaptureSimTest, AGeneratorsSineReachesTheReadings) {
  ASSERT_EQ(Run({"--generator", "3/11=sine:4.5V:13Hz", "-i", "3/11", "-s", "0.2", "-o", "r.csv"}),
            0)
      << Read("stderr");
  std::vector<Row> rows = Rows(Read("r.csv"));
  ASSERT_GT(rows.size(), 10000u);
  int low = 65535, high = 0;
  for (const Row& r : rows) {
    low = std::min(low, r.code);
    high = std::max(high, r.code);
  }
  EXPECT_NEAR(low, 32768 - 4.5 / kVoltsPerCode, 12);
  EXPECT_NEAR(high, 32768 + 4.5 / kVoltsPerCode, 12);
  EXPECT_EQ(rows[0].input, "3,11,1");
}

// The file written and read back: the same summary and verdicts, to the bit.
TEST_F(CaptureSimTest, AFileReadBackGivesTheSameSummary) {
  Write("Q47ewin.cfg", SettingsFile());
  for (const char* format : {"csv", "tsv", "ndjson"}) {
    std::vector<std::string> limits = {"--limit", "mean=-0.96+-0.005", "--limit", "1/3:eres>=16"};
    std::vector<std::string> args = {"-n",       "3000", "--input",  "1/3,2/0",
                                     "--format", format, "--output", "r.rows"};
    args.insert(args.end(), limits.begin(), limits.end());
    EXPECT_EQ(Run(args), 1) << format;
    std::string captured = Read("stdout");
    std::vector<std::string> from = {"--from", "r.rows"};
    from.insert(from.end(), limits.begin(), limits.end());
    EXPECT_EQ(Run(from), 1) << format;
    std::string again = Read("stdout");
    if (std::string(format) == "ndjson") {  // rows alone: the address is not in the file
      for (size_t at; (at = captured.find("ADC 600")) != std::string::npos;)
        captured.replace(at, 7, "ADC 0");
    }
    EXPECT_EQ(again, captured) << format;
    EXPECT_NE(captured.find("channel 2, sub-channel 0"), std::string::npos) << captured;
  }
}

// Every input of the board in one WAV or sigrok session: the header's
// settings name all 64 and the file reads back whole.
TEST_F(CaptureSimTest, AFileOfEveryInputReadsBack) {
  for (const char* format : {"wav", "sr"}) {
    std::string name = std::string("all.") + format;
    ASSERT_EQ(Run({"-i", "0/0-15,1/0-15,2/0-15,3/0-15", "-r", "6400", "-n", "128", "--format",
                   format, "-o", name, "-q"}),
              0)
        << Read("stderr");
    EXPECT_EQ(Run({"--from", name}), 0) << format << ": " << Read("stderr");
    std::string out = Read("stdout");
    int summaries = 0;
    for (size_t at = 0; (at = out.find("Model Q47 at ADC", at)) != std::string::npos; ++at)
      ++summaries;
    EXPECT_EQ(summaries, 64) << format;
    EXPECT_NE(out.find("channel 3, sub-channel 15, averaging 1\nreadings               2 "),
              std::string::npos)
        << format << ": " << out;
  }
}

TEST_F(CaptureSimTest, AMalformedLineIsNamedWithItsNumber) {
  Write("bad.csv",
        "# q47-sim capture 1.0\n0,0.000010000,0,0,1,0.000000,32768,0\n"
        "1,0.000020000,0,0,1,0.000153,32768,0\n");
  EXPECT_EQ(Run({"--from", "bad.csv", "-p", "p.svg"}), 2);
  EXPECT_NE(Read("stderr").find("bad.csv, line 3: the volts: not those of the code"),
            std::string::npos)
      << Read("stderr");
  EXPECT_EQ(access((dir_ + "/p.svg").c_str(), F_OK), -1) << "no plot of a bad file";

  Write("good.csv", "0,0.000010000,0,0,1,0.000000,32768,0\n");
  EXPECT_EQ(Run({"--from", "good.csv", "-p", "./good.csv"}), 2) << "the file read is not written";
  EXPECT_EQ(Read("good.csv"), "0,0.000010000,0,0,1,0.000000,32768,0\n");
}

// Interleaved inputs each read as they do alone once the multiplexer has
// settled; with nothing thrown away the step between them shows.
TEST_F(CaptureSimTest, EachInputSettlesBeforeItIsRead) {
  auto means = [&](std::vector<std::string> args) {
    args.insert(args.end(), {"-q", "--json"});
    EXPECT_EQ(Run(args), 0) << Read("stderr");
    std::vector<double> codes;
    std::string out = Read("stdout");
    for (size_t at = 0; (at = out.find("\"mean_code\":", at)) != std::string::npos; ++at)
      codes.push_back(std::stod(out.substr(at + 12)));
    return codes;
  };
  std::vector<double> one = means({"-n", "2000", "--input", "1/0"});
  std::vector<double> two = means({"-n", "2000", "--input", "2/0"});
  std::vector<double> both = means({"-n", "4000", "--input", "1/0,2/0"});
  ASSERT_EQ(both.size(), 2u);
  EXPECT_NEAR(both[0], one.at(0), 1.0);
  EXPECT_NEAR(both[1], two.at(0), 1.0);
  std::vector<double> unsettled = means({"-n", "4000", "--input", "1/0,2/0", "--settle", "0"});
  ASSERT_EQ(unsettled.size(), 2u);
  EXPECT_GT(unsettled[0] - one.at(0), 100.0) << "1/0 pulled towards 2/0's level";
}

}  // namespace
