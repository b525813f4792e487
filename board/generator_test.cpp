// The generator's text read into its value, each refusal with its reason,
// and the level each shape makes over a period.
#include "board/generator.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A text that must parse, with the value expected of each field in volts and hertz, whatever units
// the text uses.
struct Accepted {
  const char* text;
  uint8_t input;
  GeneratorShape shape;
  double amplitude;
  double hertz;
  double offset;
};

// The rows cover both ends of the input range, bare numbers, signed offsets, dc with and without
// its frequency, and the limits that are still taken: 1MHz, 0 V and 20 V.
const Accepted kAccepted[] = {
    {"3/11=sine:4.5V:13Hz", 0x3B, GeneratorShape::kSine, 4.5, 13.0, 0.0},
    {"0/0=triangle:250mV:1.5kHz", 0x00, GeneratorShape::kTriangle, 0.25, 1500.0, 0.0},
    {"1/15=square:2:0.5:-1V", 0x1F, GeneratorShape::kSquare, 2.0, 0.5, -1.0},
    {"2/3=sine:100uV:1MHz:+250mV", 0x23, GeneratorShape::kSine, 100e-6, 1e6, 0.25},
    {"3/0=dc:-1.2V", 0x30, GeneratorShape::kDc, -1.2, 0.0, 0.0},
    {"3/0=dc:1.2V:0Hz:1mV", 0x30, GeneratorShape::kDc, 1.2, 0.0, 0.001},
    {"0/1=sine:0V:1Hz", 0x01, GeneratorShape::kSine, 0.0, 1.0, 0.0},
    {"0/1=sine:15V:1Hz:5V", 0x01, GeneratorShape::kSine, 15.0, 1.0, 5.0},  // 20 V at the top
};

TEST(GeneratorParse, TakesEveryShapeWithUnitsAndDefaults) {
  for (const Accepted& a : kAccepted) {
    // Left uninitialised on purpose of the check: a zero offset or dc frequency must come from
    // ParseGenerator itself.
    SignalGenerator g;
    const char* problem = "";
    // A refusal ends the whole test here, since the fields compared below might not have been
    // filled in.
    ASSERT_TRUE(ParseGenerator(a.text, g, problem)) << a.text << ": " << problem;
    EXPECT_EQ(g.input, a.input) << a.text;
    EXPECT_EQ(g.shape, a.shape) << a.text;
    // Allows for rounding in the last places, as scaling 250 by 1e-3 need not give exactly 0.25.
    EXPECT_DOUBLE_EQ(g.amplitudeVolts, a.amplitude) << a.text;
    EXPECT_DOUBLE_EQ(g.hertz, a.hertz) << a.text;
    EXPECT_DOUBLE_EQ(g.offsetVolts, a.offset) << a.text;
  }
}

struct Refused {
  const char* text;
  const char* said;  // in the problem
};

// Each row is wrong in one place and expects the message for that place. The long run of zeros is
// refused for its length, over the 31 characters a field holds, not for its value.
const Refused kRefused[] = {
    {"3/11", "IN=SHAPE:AMPLITUDE:FREQUENCY[:OFFSET], such as 3/11=sine:4.5V:13Hz"},
    {"3/11=sine", "IN=SHAPE"},
    {"3/11=sine:4.5V", "IN=SHAPE"},
    {"3/11=sine:4.5V:13Hz:0V:1", "IN=SHAPE"},
    {"3/11=sine:4.5V:13Hz:000000000000000000000000000000000000V", "IN=SHAPE"},
    {"4/0=sine:1V:1Hz", "a channel from 0 to 3"},
    {"3/16=sine:1V:1Hz", "a sub-channel from 0 to 15"},
    {"3=sine:1V:1Hz", "the input is C/E"},
    {"/1=sine:1V:1Hz", "the input is C/E"},
    {"3/1x=sine:1V:1Hz", "the input is C/E"},
    {"3/11=cosine:1V:1Hz", "sine, triangle, square or dc"},
    {"3/11=sine:-1V:1Hz", "the amplitude is 0 V or more"},
    {"3/11=sine:1A:1Hz", "the amplitude is 0 V or more"},
    {"3/11=sine:inf:1Hz", "the amplitude"},
    {"3/11=sine::1Hz", "the amplitude"},
    {"3/11=dc:volts", "the level is in volts"},
    {"3/11=sine:1V:0Hz", "the frequency is above 0 and at most 1MHz"},
    {"3/11=sine:1V:2MHz", "at most 1MHz"},
    {"3/11=sine:1V:13s", "the frequency"},
    {"3/11=square:1V:-5Hz", "the frequency"},
    {"3/11=dc:1V:5Hz", "dc has no frequency"},
    {"3/11=sine:1V:1Hz:1W", "the offset is in volts"},
    {"3/11=sine:15V:1Hz:-5.1V", "beyond +-20 V"},
    {"3/11=dc:25V", "beyond +-20 V"},
};

TEST(GeneratorParse, RefusesWithTheReason) {
  for (const Refused& r : kRefused) {
    SignalGenerator g;
    const char* problem = "";
    EXPECT_FALSE(ParseGenerator(r.text, g, problem)) << r.text;
    // Looks for a part of the message, so a row need only quote the words that tell its reason
    // from the others.
    EXPECT_NE(std::string(problem).find(r.said), std::string::npos) << r.text << ": " << problem;
  }
}

TEST(GeneratorParse, BareNumbersAreVoltsAndHertz) {
  SignalGenerator g;
  const char* problem = "";
  ASSERT_TRUE(ParseGenerator("3/11=sine:4.5:13", g, problem)) << problem;
  EXPECT_EQ(g.amplitudeVolts, 4.5);
  EXPECT_EQ(g.hertz, 13.0);
}

// The input alone decides what is a duplicate: 3/11 is refused the second time although its shape
// differs.
TEST(GeneratorList, OneGeneratorAnInput) {
  SignalGenerators list;
  const char* problem = "";
  EXPECT_TRUE(AddGenerator("3/11=sine:4.5V:13Hz", list, problem));
  EXPECT_TRUE(AddGenerator("3/12=dc:1V", list, problem));
  EXPECT_FALSE(AddGenerator("3/11=square:1V:1Hz", list, problem));
  // Compared before the next call, which puts its own message in `problem`.
  EXPECT_STREQ(problem, "that input has a generator already");
  EXPECT_FALSE(AddGenerator("3/13=sine", list, problem));
  // Neither the duplicate nor the incomplete text may have added an entry.
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(list.list[1].input, 0x3C);
}

// Each shape at the eighths of its period (1 Hz: 125 ms apart), 2 V about
// an offset of 1 V.
TEST(GeneratorVolts, EachShapeOverAPeriod) {
  struct Shape {
    GeneratorShape shape;
    double volts[8];
  };
  // The sine of 45 degrees times the 2 V amplitude, about 1.414 V, so the first eighth stands at
  // 2.414 V.
  const double r = 2.0 * 0.7071067811865476;
  const Shape kShapes[] = {
      {GeneratorShape::kSine, {1, 1 + r, 3, 1 + r, 1, 1 - r, -1, 1 - r}},
      {GeneratorShape::kTriangle, {1, 2, 3, 2, 1, 0, -1, 0}},
      {GeneratorShape::kSquare, {3, 3, 3, 3, -1, -1, -1, -1}},
      {GeneratorShape::kDc, {3, 3, 3, 3, 3, 3, 3, 3}},
  };
  for (const Shape& s : kShapes) {
    // The initialisers follow the struct's order: input, shape, amplitude, hertz, offset. For dc
    // the level is 2 + 1 = 3 V throughout.
    SignalGenerator g{0x3B, s.shape, 2.0, s.shape == GeneratorShape::kDc ? 0.0 : 1.0, 1.0};
    for (int eighth = 0; eighth < 8; ++eighth) {
      // Whole periods must drop out of the phase. Eighth 3 is 3.375 s, phase 0.375, where the
      // triangle is 2 - 1.5 = 0.5 and the level 1 + 2 * 0.5 = 2 V.
      int64_t ns = eighth * 125'000'000LL + 3'000'000'000LL;  // three periods on
      EXPECT_NEAR(GeneratorVolts(g, ns), s.volts[eighth], 1e-9)
          << static_cast<int>(s.shape) << " at " << eighth << "/8";
    }
  }
}

}  // namespace
