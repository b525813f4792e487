// The command line: every bad option or value is named, ends with status 2
// and touches no port; good ones reach the options record.
#include "capture/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/fake_ports.h"
#include "capture/exit_status.h"
#include "capture/units.h"
#include "characterise/capture_fixture.h"
#include "characterise/run_engine.h"

namespace {

// One row makes one test. `args` leaves out the subcommand's name, and `named` may be any part of
// the message, so rows quote just enough to show which option or rule answered.
struct BadCase {
  const char* name;
  std::vector<std::string> args;
  const char* named;  // what the message must name
};

// Several rows stand at an edge. 66136 is 65536 + 600, which would pass as address 600 if cut to
// 16 bits. "-n 1000" with "-s 1" types the default count, which must still clash with a time.
// "-qz" needs the letter named and not the cluster.
const BadCase kBadCases[] = {
    {"UnknownOption", {"--colour"}, "--colour"},
    {"UnknownShortOption", {"-x"}, "-x"},
    {"UnknownInACluster", {"-qz"}, "'-z'"},
    {"ShortMissingValue", {"-q", "-c"}, "--channel"},
    {"ValueForAFlag", {"--quiet=yes"}, "--quiet=yes"},
    {"StrayArgument", {"600"}, "600"},
    {"MissingValue", {"--readings"}, "--readings"},
    {"ReadingsNegative", {"--readings", "-5"}, "--readings '-5'"},
    {"ReadingsNotANumber", {"--readings", "12x"}, "--readings '12x'"},
    {"ReadingsTooLarge", {"--readings", "99999999999999999999999"}, "--readings"},
    {"SecondsZero", {"--seconds", "0"}, "--seconds '0'"},
    {"SecondsInfinite", {"--seconds", "inf"}, "--seconds 'inf'"},
    {"SecondsNotANumber", {"--seconds", "nan"}, "--seconds 'nan'"},
    {"ReadingsAndSeconds", {"--readings", "5", "--seconds", "1"}, "--readings or --continuous"},
    {"DefaultCountAndSeconds", {"-n", "1000", "-s", "1"}, "and --seconds"},
    {"ContinuousAndSeconds", {"--continuous", "-s", "1"}, "and --seconds"},
    {"SecondsBadUnit", {"--seconds", "10sec"}, "--seconds '10sec'"},
    {"RateZero", {"--rate", "0Hz"}, "--rate '0Hz'"},
    {"RateBadUnit", {"--rate", "1khz"}, "--rate '1khz'"},
    {"InputChannelAbove3", {"--input", "4/0"}, "a channel from 0 to 3"},
    {"InputBadRange", {"--input", "0/5-2"}, "a range of sub-channels"},
    {"InputTwice", {"--input", "1/3,0/0-15,1/3"}, "an input named twice"},
    {"InputAndChannel", {"--input", "1/3", "-c", "2"}, "--input and --channel"},
    {"FormatUnknown", {"--format", "xml"}, "--format 'xml'"},
    {"FromWithReadings", {"--from", "a.csv", "-n", "5"}, "--from and"},
    {"JsonAndCsvOnStandardOutput", {"--json", "-o", "-"}, "only one can go to standard output"},
    {"ChannelAbove3", {"--channel", "4"}, "--channel '4'"},
    {"ChannelEmpty", {"--channel="}, "--channel ''"},
    {"SubChannelAbove15", {"--sub-channel", "16"}, "--sub-channel '16'"},
    {"AveragingZero", {"--averaging", "0"}, "--averaging '0'"},
    {"AveragingAbove256", {"-a", "257"}, "--averaging '257'"},
    {"BaseNotAllowed", {"--base", "548"}, "--base '548'"},
    {"BaseBeyond16Bits", {"--base", "66136"}, "--base '66136'"},
    {"BaseHexNotAllowed", {"--base", "0x221"}, "--base '0x221'"},
    {"OutputEmpty", {"--output", ""}, "--output ''"},
    {"BothOnStandardOutput", {"-o", "-", "--plot", "-"}, "only one can go to standard output"},
    // The message for a bad limit says which part is wrong.
    {"LimitUnknownQuantity", {"--limit", "volts<=1"}, "--limit 'volts<=1': the quantity"},
    {"LimitNoNumber", {"--limit", "sigma<="}, "--limit 'sigma<=': the bound"},
    {"LimitStrictLess", {"--limit", "sigma<0.1"}, "--limit 'sigma<0.1': the comparison"},
    {"LimitNoTolerance", {"--limit", "mean=1.0"}, "--limit 'mean=1.0': after = a value, +-"},
    {"LimitBadValue", {"--limit", "mean=x+-1"}, "the value before +-"},
    {"LimitNegativeTolerance", {"--limit", "mean=1+--0.1"}, "the tolerance after +-"},
    {"LimitTrailingText", {"--limit", "eres>=14bits"}, "--limit 'eres>=14bits': the bound"},
    {"LimitBadInput", {"--limit", "4/0:sigma<=1"}, "the input before :"},
    {"LimitInputNotRead", {"--input", "1/3", "--limit", "2/0:sigma<=1"}, "not read"},
};

// googletest finds this by the argument's type, so it must stay in the namespace of BadCase.
// Without it, a failure would print the row as raw bytes.
void PrintTo(const BadCase& c, std::ostream* os) {
  *os << c.name;
}

// WithParamInterface adds the parameter to a fixture that already is a test class; TestWithParam
// would bring in a second test base.
class BadOptionTest : public CaptureTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadOptionTest, IsNamedEndsWithStatus2AndTouchesNoPort) {
  FakePortStanding(600, 0x02);  // a board that would answer
  CaptureResult r = Run(GetParam().args);
  EXPECT_EQ(r.status, kExitUsage);
  // Reports the whole message on failure, since the text usually shows which other rule answered.
  EXPECT_NE(r.err.find(GetParam().named), std::string::npos) << r.err;
  // The first newline must be the last character, which proves exactly one line. An empty message
  // would pass here, as both sides would then be npos, so this check leans on the one above.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  EXPECT_EQ(r.out, "");
  // With a board standing at 600, an empty trace shows that the options were judged before the
  // ports were used.
  EXPECT_EQ(fakeTraceLength, 0);
}

// The row's name becomes the end of the test's name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Capture, BadOptionTest, ::testing::ValuesIn(kBadCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(CaptureTest, HelpPrintsTheOptionsAndTouchesNoPort) {
  CaptureResult r = Run({"--help"});
  EXPECT_EQ(r.status, kExitDone);
  // A sample of the options and not the full list; an option added to the help does not have to be
  // added here.
  for (const char* option : {"--readings", "--seconds", "--channel", "--sub-channel", "--averaging",
                             "--base", "--output", "--plot", "--limit", "--quiet"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  EXPECT_EQ(fakeTraceLength, 0);
}

// --floating-bus: refused where the ports are real, set for this capture
// (and only this one) where they are simulated.
TEST_F(CaptureTest, FloatingBusIsRefusedOnARealBus) {
  FakePortStanding(600, 0x02);
  CaptureResult r = Run({"--floating-bus", "--quiet"});
  EXPECT_EQ(r.status, kExitUsage);
  // The parser accepts this flag everywhere, so the refusal checked here comes from a later step
  // than ParseOptions, yet still before any port is used.
  EXPECT_NE(r.err.find("--floating-bus is only for q47-sim"), std::string::npos) << r.err;
  EXPECT_EQ(fakeTraceLength, 0);
  // Help must not offer what the program would refuse.
  EXPECT_EQ(Run({"--help"}).out.find("--floating-bus"), std::string::npos);
}

TEST_F(CaptureTest, FloatingBusIsSetForTheCaptureThatAsksForIt) {
  // Makes the fake ports act as a simulated board, where the option is allowed and listed.
  fakeFloatingBusOption = true;
  FakePortStanding(600, 0x02);
  EXPECT_NE(Run({"--help"}).out.find("--floating-bus"), std::string::npos);
  EXPECT_EQ(Run({"--floating-bus", "--quiet", "-n", "2"}).status, kExitDone);
  EXPECT_TRUE(fakeFloatingBus);
  // The second run leaves the option out and must clear the flag the first one set; a setting that
  // was only ever turned on would fail the last check.
  EXPECT_EQ(Run({"--quiet", "-n", "2"}).status, kExitDone);
  EXPECT_FALSE(fakeFloatingBus);
}

// --generator: refused where the ports are real, before any port access;
// every one handed to the ports where they are simulated.
TEST_F(CaptureTest, GeneratorsAreRefusedOnARealBoardAndSetOnASimulatedOne) {
  FakePortStanding(600, 0x02);
  CaptureResult r = Run({"--generator", "3/11=sine:4.5V:13Hz", "--quiet"});
  EXPECT_EQ(r.status, kExitUsage);
  EXPECT_NE(r.err.find("--generator is only for q47-sim's simulated board"), std::string::npos)
      << r.err;
  EXPECT_EQ(fakeTraceLength, 0);
  EXPECT_EQ(Run({"--help"}).out.find("--generator"), std::string::npos);
  // The same switch that allows --floating-bus also governs --generator, so one test can cover
  // both kinds of board.
  fakeFloatingBusOption = true;
  EXPECT_NE(Run({"--help"}).out.find("--generator IN=SHAPE"), std::string::npos);
  EXPECT_EQ(
      Run({"--generator", "3/11=sine:4.5V:13Hz", "--generator=0/0=dc:1V", "-q", "-n", "2"}).status,
      kExitDone);
  // One generator was typed as a separate argument and one after "=", so a count of 2 shows that
  // both spellings arrive and that a repeat adds to the list.
  EXPECT_EQ(fakeGeneratorCount, 2);
  // A sine needs a frequency, unlike the dc generator above. The parser catches this one, so the
  // message has the usual form for a bad value.
  r = Run({"--generator", "3/11=sine:4.5V", "-q"});
  EXPECT_EQ(r.status, kExitUsage);
  EXPECT_NE(r.err.find("--generator '3/11=sine:4.5V': IN=SHAPE:AMPLITUDE:FREQUENCY[:OFFSET]"),
            std::string::npos)
      << r.err;
}

// Parses `args` after "capture", expecting success. The options point into
// the arguments, as into argv, so these are kept until the next call.
CaptureOptions Parsed(std::vector<std::string> args) {
  // Static because the returned record points into these strings: o.output and o.plot would dangle
  // if they were local. The next call replaces them, so read a result's text before parsing again.
  static std::vector<std::string> held;
  held = std::move(args);
  // getopt_long takes the first argument as a name and skips it, so the options have to start at
  // index 1.
  held.insert(held.begin(), "capture");
  std::vector<char*> argv;
  for (std::string& a : held) argv.push_back(a.data());
  // Ends the array with null as main's argv does. The count passed below comes from `held` and
  // leaves this entry out.
  argv.push_back(nullptr);
  CaptureOptions options;
  char error[256] = "";
  // EXPECT and not ASSERT, because googletest's fatal checks can be used only in functions that
  // return void.
  EXPECT_TRUE(
      ParseCaptureOptions(static_cast<int>(held.size()), argv.data(), options, error, sizeof error))
      << error;
  return options;
}

// -1 and 0 are values that cannot be typed for these options, so whoever reads the record can tell
// "not given" from a real choice and use the settings.
TEST(CaptureOptions, DefaultsLeaveTheInputToTheSettings) {
  CaptureOptions o = Parsed({});
  EXPECT_EQ(o.readings, 1000u);
  EXPECT_EQ(o.seconds, 0.0);
  EXPECT_EQ(o.channel, -1);
  EXPECT_EQ(o.subChannel, -1);
  EXPECT_EQ(o.averaging, -1);
  EXPECT_EQ(o.base, 0u);
  EXPECT_EQ(o.output, nullptr);
  EXPECT_EQ(o.limitCount, 0);
}

TEST(CaptureOptions, ValuesInBothSpellings) {
  // The plus-minus sign is given as its two UTF-8 bytes. The literal is split after them because a
  // hex escape takes in all the hex digits that follow, and the 0 of 0.01 would join it.
  CaptureOptions o = Parsed({"-c", "3", "--sub-channel=15", "--averaging", "256", "--base", "0x270",
                             "-o", "-", "--plot", "p.svg", "-l", "sigma<=0.001", "--limit",
                             "mean=-1.2\xC2\xB1"
                             "0.01",
                             "-q", "--seconds", "2.5"});
  EXPECT_EQ(o.channel, 3);
  EXPECT_EQ(o.subChannel, 15);
  EXPECT_EQ(o.averaging, 256);
  EXPECT_EQ(o.base, 624u);
  EXPECT_STREQ(o.output, "-");
  EXPECT_STREQ(o.plot, "p.svg");
  EXPECT_EQ(o.limitCount, 2);
  EXPECT_TRUE(o.quiet);
  EXPECT_EQ(o.seconds, 2.5);
  EXPECT_EQ(o.readings, 0u);  // timed, not counted
}

TEST(CaptureOptions, UnitsInputsAndScopedLimits) {
  // The limit names 0/15, which is accepted because the range 0/14-15 includes it.
  CaptureOptions o = Parsed({"-s", "2min", "--rate", "1kHz", "--input", "1/3,0/14-15", "--limit",
                             "0/15:sigma<=0.0005", "--format", "ndjson", "--json"});
  EXPECT_EQ(o.seconds, 120.0);
  EXPECT_EQ(o.rate, 1000.0);
  // Fatal on failure, since the lines below read the third entry. 1/3 is one input and 0/14-15
  // gives two more.
  ASSERT_EQ(o.inputs.count, 3);
  EXPECT_EQ(o.inputs.inputs[2].channel, 0);
  EXPECT_EQ(o.inputs.inputs[2].subChannel, 15);
  EXPECT_EQ(o.limits[0].channel, 0);
  EXPECT_EQ(o.limits[0].subChannel, 15);
  EXPECT_STREQ(o.format, "ndjson");
  EXPECT_TRUE(o.json);
  // Two ways to ask for a run without end must leave the same mark in the record.
  EXPECT_TRUE(Parsed({"-n", "0"}).continuous);
  EXPECT_TRUE(Parsed({"--continuous"}).continuous);
}

struct UnitCase {
  const char* text;
  bool duration;  // else a rate
  // 0 can stand for refused because neither a time nor a rate of 0 is accepted, so no good case
  // needs it as its value.
  double value;   // 0: refused
};

TEST(CaptureOptions, NumbersWithUnits) {
  // The refused texts cover a zero, a sign, a space before the unit, a unit without a number, a
  // number too large for a double, and a unit in the wrong case: "1kHz" is good and "1KHz" is not.
  const UnitCase cases[] = {
      {"10", true, 10},    {"10s", true, 10},     {"500ms", true, 0.5},     {"250us", true, 250e-6},
      {"2min", true, 120}, {"1.5h", true, 5400},  {"0s", true, 0},          {"-1s", true, 0},
      {"10 s", true, 0},   {"s", true, 0},        {"1e400", true, 0},       {"100", false, 100},
      {"10Hz", false, 10}, {"1kHz", false, 1000}, {"2.5MHz", false, 2.5e6}, {"1KHz", false, 0},
      {"nan", false, 0},
  };
  for (const UnitCase& c : cases) {
    double value = 0;
    bool good = c.duration ? ParseDuration(c.text, value) : ParseRate(c.text, value);
    EXPECT_EQ(good, c.value != 0) << c.text;
    // The value is compared only after a success, so the test asks nothing of what a failed parse
    // leaves behind.
    if (good) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
  }
}

}  // namespace
