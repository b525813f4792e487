// The characterisations' command lines, their lists and their limits.
#include "characterise/options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "capture/stats.h"

namespace {

// The args leave out the subcommand's name, which Parse puts in front. Matching only a part of the
// message lets its other words change.
struct ParseCase {
  Subcommand command;
  std::vector<std::string> args;
  const char* error;  // a part of the message, or null when it parses
};

// Takes args by value because it inserts argv[0] and needs writable characters for the char*
// array. The pointers are gathered only after the insertion, which may move the strings, and they
// hold until args goes out of scope at the return.
bool Parse(Subcommand command, std::vector<std::string> args, CharOptions& o, std::string& error) {
  args.insert(args.begin(), CommandName(command));
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // Starts empty, so that a parse which writes no message gives an empty error.
  char text[512] = "";
  bool ok =
      ParseCharOptions(command, static_cast<int>(argv.size()), argv.data(), o, text, sizeof text);
  error = text;
  return ok;
}

// Covers accepted lines, values refused by the option callbacks, and lines refused only after the
// parse, such as two inputs for noise or a paced file format for scan.
TEST(CharOptions, GoodAndBadCommandLines) {
  const ParseCase cases[] = {
      {Subcommand::kNoise,
       {"--averagings", "1,4,16", "-n", "100", "-l", "16:sigma<=40e-6"},
       nullptr},
      {Subcommand::kAllan, {"--rate", "1kHz", "-s", "2min", "--detrend", "--json"}, nullptr},
      {Subcommand::kScan, {"-i", "0/0-15,3/12", "-a", "16", "-l", "3/12:settle<=1"}, nullptr},
      {Subcommand::kLinearity, {"--signal", "ramp", "-l", "missing=0", "-l", "dnl<=0.9"}, nullptr},
      {Subcommand::kNoise, {"--averagings", "4,2"}, "ascending"},
      {Subcommand::kNoise, {"--averagings", "1,512"}, "1 to 256"},
      {Subcommand::kNoise, {"-a", "4", "--floating-bus", "-r", "100"}, nullptr},
      {Subcommand::kAllan, {"-r", "500", "-n", "1000"}, nullptr},
      {Subcommand::kScan, {"--rate", "10", "-f", "x.csv"}, "a file read back takes none"},
      {Subcommand::kAllan, {"--rate", "2MHz"}, "1MHz at most"},
      {Subcommand::kLinearity, {"--signal", "square"}, "sine or ramp"},
      {Subcommand::kNoise, {"-i", "1/3,1/4"}, "noise judges one input"},
      {Subcommand::kScan, {"-r", "1000", "--format", "sr", "-o", "s.sr"}, "steps change the input"},
      {Subcommand::kAllan, {"-r", "1000", "--format", "wav", "-o", "a.wav"}, "use csv, tsv"},
      {Subcommand::kScan, {"-i", "4/0"}, "--input '4/0'"},
      {Subcommand::kScan, {"-i", "1/3", "-c", "1"}, "give the inputs one way"},
      {Subcommand::kAllan, {"--rate", "0"}, "above 0"},
      {Subcommand::kNoise, {"-l", "drift<=1"}, "not a figure of this subcommand"},
      {Subcommand::kNoise, {"-l", "x:sigma<=1"}, "before ':'"},
      {Subcommand::kNoise, {"-l", "sigma<=abc"}, "not a number"},
      {Subcommand::kNoise, {"--json", "-p", "-"}, "only one can go to standard output"},
      {Subcommand::kNoise, {"--from", "a.csv", "-o", "b.csv"}, "a file read back takes none"},
      {Subcommand::kNoise, {"--bogus"}, "unknown option '--bogus'"},
      {Subcommand::kNoise, {"-n"}, "--readings"},
      {Subcommand::kNoise, {"extra"}, "unexpected argument"},
      // What a characterisation cannot apply is refused in the same words.
      {Subcommand::kNoise, {"-s", "1"}, "option '--seconds': not taken by noise (see --help)"},
      {Subcommand::kScan, {"--continuous"}, "option '--continuous': not taken by scan"},
      {Subcommand::kLinearity, {"-n", "0"}, "not taken by linearity"},
      {Subcommand::kAllan, {"--plot-log"}, "option '--plot-log': not taken by allan"},
      {Subcommand::kScan, {"--detrend"}, "unknown option '--detrend'"},
  };
  // Each case gets fresh options and its own error text. The first argument is printed on failure
  // to show which row it was.
  for (const ParseCase& c : cases) {
    CharOptions o;
    std::string error;
    bool ok = Parse(c.command, c.args, o, error);
    if (!c.error) {
      EXPECT_TRUE(ok) << c.args[0] << ": " << error;
    } else {
      EXPECT_FALSE(ok) << c.args[0];
      EXPECT_NE(error.find(c.error), std::string::npos) << c.args[0] << ": " << error;
    }
  }
}

// Looks at the stored values, where the table above only looks at success or the message.
TEST(CharOptions, ValuesTaken) {
  CharOptions o;
  std::string error;
  // The range 1/2-4 gives 1/2, 1/3 and 1/4, and 3/15 is the fourth input, so index 2 has
  // subchannel 4 and index 3 has channel 3. The base is read as hexadecimal: 0x220 is 2 * 256 + 2
  // * 16 = 544.
  ASSERT_TRUE(Parse(Subcommand::kScan, {"-i", "1/2-4,3/15", "-b", "0x220", "-l", "1/3:sigma<=1"}, o,
                    error));
  ASSERT_EQ(o.inputs.count, 4);
  EXPECT_EQ(o.inputs.inputs[2].subChannel, 4);
  EXPECT_EQ(o.inputs.inputs[3].channel, 3);
  EXPECT_EQ(o.base, 544u);
  ASSERT_EQ(o.figureLimitCount, 1);
  EXPECT_EQ(o.figureLimits[0].scopeA, 1);
  EXPECT_EQ(o.figureLimits[0].scopeB, 3);
  EXPECT_TRUE(LimitCovers(o.figureLimits[0], 1, 3));
  EXPECT_FALSE(LimitCovers(o.figureLimits[0], 1, 4));
  EXPECT_EQ(o.limitCount, 0) << "the figures' limits are not capture's";
  // Parses into the same object again, which works only because ParseCharOptions resets it: four
  // inputs left over from the scan would fail noise's check for a single one.
  ASSERT_TRUE(Parse(Subcommand::kNoise, {"-a", "16"}, o, error)) << error;
  ASSERT_EQ(o.averagingCount, 1);
  EXPECT_EQ(o.averagings[0], 16);
}

// Tests the limit parser on a short list of names of its own, independent of the subcommands'
// tables.
TEST(FigureLimits, Tests) {
  const char* names[] = {"sigma", "missing", nullptr};
  FigureLimit limit;
  const char* why;
  ASSERT_TRUE(ParseFigureLimit("missing=0", names, limit, why));
  // Without a tolerance, = asks for the exact value, so a single missing code fails.
  EXPECT_TRUE(FigurePasses(limit, 0));
  EXPECT_FALSE(FigurePasses(limit, 1));
  // The two escaped bytes are the plus-minus sign in UTF-8. The literal is split after them
  // because a hexadecimal escape runs on through every hex digit, and would swallow the 1e that
  // follows.
  ASSERT_TRUE(
      ParseFigureLimit("sigma=1e-3\xC2\xB1"
                       "1e-4",
                       names, limit, why));
  // The band runs from 0.9e-3 to 1.1e-3, so 1.05e-3 is inside and 1.2e-3 outside.
  EXPECT_TRUE(FigurePasses(limit, 1.05e-3));
  EXPECT_FALSE(FigurePasses(limit, 1.2e-3));
  ASSERT_TRUE(ParseFigureLimit("16:sigma>=2", names, limit, why));
  // The bound itself passes, as >= says.
  EXPECT_TRUE(FigurePasses(limit, 2));
  // A figure that could not be worked out must not pass a limit.
  EXPECT_FALSE(FigurePasses(limit, NAN));
  // The scope has one part here, the averaging, so -1 fills the place of the second.
  EXPECT_TRUE(LimitCovers(limit, 16, -1));
  EXPECT_FALSE(LimitCovers(limit, 8, -1));
  // The three refusals are a strict comparison, a tolerance sign with no number after it, and a
  // name with no comparison at all.
  EXPECT_FALSE(ParseFigureLimit("sigma<1", names, limit, why));
  EXPECT_FALSE(ParseFigureLimit("sigma=1+-", names, limit, why));
  EXPECT_FALSE(ParseFigureLimit("sigma", names, limit, why));
}

}  // namespace
