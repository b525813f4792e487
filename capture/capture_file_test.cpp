// Rows read back from a capture's file: each field checked, each fault named.
#include "capture/capture_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "capture/stats.h"

namespace {

// Serves both tables below. The problem is a fragment of the message, looked up with strstr, so a
// message may be reworded around it.
struct RowCase {
  const char* text;
  const char* problem;  // null: a good row
};

// The good rows come first, among them a time-out, which has an empty code and -10 volts. The
// faulty rows then spoil one thing at a time. 0.1234567891 has ten decimals, one more than
// nanoseconds hold. Code 32768 stands for 0 V and a step is about 0.000153 V, so 0.000153 beside
// 32768 contradicts itself, and so does 0.000000 beside an empty code.
const RowCase kSeparated[] = {
    {"7,12.000345678,3,15,256,0.000153,32769,1", nullptr},
    {"0,0.5,0,0,1,-10.000000,,0", nullptr},   // a time-out
    {"0,1,0,0,1,0.000000,32768,0", nullptr},  // whole seconds
    {"x,0.1,0,0,1,0.000000,32768,0", "the index"},
    {"0,0.1234567891,0,0,1,0.000000,32768,0", "the seconds"},
    {"0,-1,0,0,1,0.000000,32768,0", "the seconds"},
    {"0,0.1,4,0,1,0.000000,32768,0", "the channel"},
    {"0,0.1,0,16,1,0.000000,32768,0", "the sub-channel"},
    {"0,0.1,0,0,0,0.000000,32768,0", "the averaging"},
    {"0,0.1,0,0,1,zero,32768,0", "the volts are no number"},
    {"0,0.1,0,0,1,0.000000,65536,0", "the code is not"},
    {"0,0.1,0,0,1,0.000000,32768,2", "the digital input"},
    {"0,0.1,0,0,1,0.000000,32768", "the digital input"},
    {"0,0.1,0,0,1,0.000000,32768,0,9", "more than eight"},
    {"0,0.1,0,0,1,0.000153,32768,0", "the volts are not those of the code"},
    {"0,0.1,0,0,1,0.000000,,0", "a row without a code is a time-out"},
};

TEST(CaptureFile, SeparatedRows) {
  for (const RowCase& c : kSeparated) {
    CsvRow row;
    const char* problem = ParseSeparatedRow(c.text, c.text + std::strlen(c.text), ',', row);
    if (!c.problem) {
      EXPECT_EQ(problem, nullptr) << c.text << ": " << problem;
    } else {
      // Fatal, because strstr on the next line must not be given a null pointer.
      ASSERT_NE(problem, nullptr) << c.text;
      EXPECT_NE(std::strstr(problem, c.problem), nullptr) << c.text << ": " << problem;
    }
  }
  // The loop above checks acceptance alone, so the first good row is parsed again here to check
  // the values it yields.
  CsvRow row;
  const char* text = "7,12.000345678,3,15,256,0.000153,32769,1";
  ASSERT_EQ(ParseSeparatedRow(text, text + std::strlen(text), ',', row), nullptr);
  EXPECT_EQ(row.index, 7u);
  EXPECT_EQ(row.startNs, 12000345678);  // exactly, not through a double
  EXPECT_EQ(row.channel, 3);
  EXPECT_EQ(row.subChannel, 15);
  EXPECT_EQ(row.averaging, 256u);
  EXPECT_EQ(row.code, 32769);
  EXPECT_EQ(row.digitalInput, 1);
}

// Seconds may be a whole number, and a null code with -10 volts is a time-out. The row with index
// -1 lacks later keys too, yet the index is the fault expected. A code in quotes is a string and
// is refused, and an array and a cut-off object get the same message.
const RowCase kJson[] = {
    {R"({"index":0,"seconds":0.000012,"channel":1,"sub_channel":3,"averaging":4,)"
     R"("volts":0.000000,"code":32768,"digital_input":0})",
     nullptr},
    {R"({"index":0,"seconds":0,"channel":1,"sub_channel":3,"averaging":4,)"
     R"("volts":-10.0,"code":null,"digital_input":0})",
     nullptr},
    {R"({"index":0,"seconds":0,"channel":1})", "sub_channel"},
    {R"({"index":-1,"seconds":0})", "index"},
    {R"({"index":0,"seconds":0,"channel":1,"sub_channel":3,"averaging":4,)"
     R"("volts":0.0,"code":"32768","digital_input":0})",
     "code"},
    {R"([1,2])", "not a JSON object"},
    {R"({"index":0,)", "not a JSON object"},
};

TEST(CaptureFile, JsonRows) {
  for (const RowCase& c : kJson) {
    CsvRow row;
    const char* problem = ParseJsonRow(c.text, c.text + std::strlen(c.text), row);
    if (!c.problem) {
      EXPECT_EQ(problem, nullptr) << c.text << ": " << problem;
    } else {
      ASSERT_NE(problem, nullptr) << c.text;
      EXPECT_NE(std::strstr(problem, c.problem), nullptr) << c.text << ": " << problem;
    }
  }
}

}  // namespace
