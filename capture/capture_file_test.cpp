// Rows read back from a capture's file or another tool's copy of it: each
// field checked, each fault named with its line and field.
#include "capture/capture_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capture/stats.h"
#include "testing/temp_dir.h"

namespace {

// One input line and the fault it must give. The same type serves the separated and the JSON
// tables, so both go through ExpectProblem.
struct RowCase {
  const char* text;
  const char* problem;  // null: a good row
};

// Takes the parser's answer, where null means a good row. `expected` need only occur somewhere in
// `problem`, so a table can give just the field's name, or more of the text where one field has
// several faults.
void ExpectProblem(const char* text, const char* problem, const char* expected) {
  if (!expected) {
    // The message is built only when the check fails, so `problem` is not null by the time it is
    // streamed.
    EXPECT_EQ(problem, nullptr) << text << ": " << problem;
  } else {
    // ASSERT rather than EXPECT: it returns from this helper before strstr could be handed a null
    // pointer. The caller's loop still goes on to its next case.
    ASSERT_NE(problem, nullptr) << text;
    EXPECT_NE(std::strstr(problem, expected), nullptr) << text << ": " << problem;
  }
}

// Fields stand in capture's own order: index, seconds, channel, sub_channel, averaging, volts,
// code, digital_input, end_seconds, code_sum. A row may stop after the eighth; seven are too few
// and eleven too many. An empty code marks a time-out and goes only with -10 V, which is why -10 V
// beside code 0 is refused. Most bad rows spoil a single field, so the fault named can come from
// that field alone.
const RowCase kSeparated[] = {
    {"7,12.000345678,3,15,256,0.000153,32769,1,12.000355678", nullptr},
    {"7,12.000345678,3,15,256,0.000153,32769,1", nullptr},  // an older row, without its end
    {"0,0.5,0,0,1,-10.000000,,0,", nullptr},                // a time-out, its end not known
    {"0,1,0,0,1,0.000000,32768,0,1", nullptr},              // whole seconds
    {"0,1.555e-06,0,0,1,0,32768,0,2E-6", nullptr},          // as pandas writes them
    {"0,0.1,0.0,0,1.0,0.000153,32769.0,0,", nullptr},       // whole numbers as floats
    {"0,0.1234567891,0,0,1,0.000000,32768,0", nullptr},     // rounded to the nanosecond
    {"x,0.1,0,0,1,0.000000,32768,0", "the index"},
    {"0.5,0.1,0,0,1,0.000000,32768,0", "the index"},
    {"0,-1,0,0,1,0.000000,32768,0", "the seconds"},
    {"0,nan,0,0,1,0.000000,32768,0", "the seconds"},
    {"0,inf,0,0,1,0.000000,32768,0", "the seconds"},
    {"0,1e300,0,0,1,0.000000,32768,0", "the seconds"},
    {"0,9223372036,0,0,1,0.000000,32768,0", "the seconds"},
    {"0,0.1,4,0,1,0.000000,32768,0", "the channel"},
    {"0,0.1,0,16,1,0.000000,32768,0", "the sub_channel"},
    {"0,0.1,0,0,0,0.000000,32768,0", "the averaging"},
    {"0,0.1,0,0,257,0.000000,32768,0", "the averaging"},
    {"0,0.1,0,0,1,zero,32768,0", "the volts"},
    {"0,0.1,0,0,1,nan,32768,0", "the volts"},
    {"0,0.1,0,0,1,inf,32768,0", "the volts"},
    {"0,0.1,0,0,1,-inf,32768,0", "the volts"},
    {"0,0.1,0,0,1,1e308,32768,0", "the volts: not those of the code"},
    {"0,0.1,0,0,1,0.000153,32768,0", "the volts: not those of the code"},
    {"0,0.1,0,0,1,-10.000000,0,0", "the volts: not those of the code"},
    {"0,0.1,0,0,1,0.000000,65536,0", "the code"},
    {"0,0.1,0,0,1,0.000000,32768.5,0", "the code"},
    {"0,0.1,0,0,1,0.000000,,0", "a time-out at -10 V"},
    {"0,0.1,0,0,1,0.000000,32768,2", "the digital_input"},
    {"0,0.1,0,0,1,0.000000,32768", "fewer fields"},
    {"0,0.1,0,0,1,0.000000,32768,0,0.2,32768,9", "more fields"},
    {"0,0.2,0,0,1,0.000000,32768,0,0.1", "the end_seconds: before"},
    // The sum of the conversions' codes: its mean over the averaging rounds
    // down to the code, from code * averaging up to averaging - 1 more.
    {"0,0.1,0,0,4,0.000000,32768,0,,131072", nullptr},
    {"0,0.1,0,0,4,0.000000,32768,0,,131075", nullptr},
    {"0,0.1,0,0,4,0.000000,32768,0,,131076", "the code_sum: its mean"},
    {"0,0.1,0,0,4,0.000000,32768,0,,131071", "the code_sum: its mean"},
    {"0,0.1,0,0,4,0.000000,32768,0,,1e3", "the code_sum: its mean"},
    {"0,0.1,0,0,4,0.000000,32768,0,,-1", "the code_sum: no whole"},
    {"0,0.1,0,0,4,0.000000,32768,0,,131072.5", "the code_sum: no whole"},
    {"0,0.5,0,0,1,-10.000000,,0,,", nullptr},
    {"0,0.5,0,0,1,-10.000000,,0,,0", "a time-out has none"},
};

TEST(CaptureFile, SeparatedRows) {
  ColumnOrder columns = DefaultColumns();
  for (const RowCase& c : kSeparated) {
    // A new row for each case, so no field can carry over from the case before.
    CsvRow row;
    ExpectProblem(c.text,
                  ParseSeparatedRow(c.text, c.text + std::strlen(c.text), ',', columns, row),
                  c.problem);
  }
  CsvRow row;
  // The sum is the largest this code allows: 32769 * 256 = 8388864, plus 255 makes 8389119. One
  // more would have a mean of 32770 and contradict the code.
  const char* text = "7,12.000345678,3,15,256,0.000153,32769,1,12.000355678,8389119";
  ASSERT_EQ(ParseSeparatedRow(text, text + std::strlen(text), ',', columns, row), nullptr);
  EXPECT_EQ(row.codeSum, 8389119u);
  // The sum keeps what rounding down to the code loses: 8389119 / 256 is about 32769.996, where
  // the code alone says 32769.
  EXPECT_DOUBLE_EQ(ExactCodeOf(row), 8389119.0 / 256);
  EXPECT_EQ(row.index, 7u);
  EXPECT_EQ(row.startNs, 12000345678);  // exactly, not through a double
  EXPECT_EQ(row.endNs, 12000355678);
  EXPECT_EQ(row.channel, 3);
  EXPECT_EQ(row.subChannel, 15);
  EXPECT_EQ(row.averaging, 256u);
  EXPECT_EQ(row.code, 32769);
  EXPECT_EQ(row.digitalInput, 1);
}

// Rounding is to the nearest nanosecond: 1.5555e-06 is 1555.5 ns and gives 1556, while 0.4 ns
// gives 0. The upper bound is kLatestRecordSeconds, 9223372035: exactly that is taken, one
// nanosecond more is refused. A sign in front, a space after, hexadecimal and an exponent without
// digits are refused too.
TEST(CaptureFile, SecondsInEveryForm) {
  struct {
    const char* text;
    int64_t ns;  // -1: refused
  } cases[] = {
      {"12.000345678", 12000345678},
      {"1.555e-06", 1555},
      {"1.5555e-06", 1556},
      {"0.0000000004", 0},
      {"3", 3000000000},
      {"2E+3", 2000000000000},
      {".5", 500000000},
      {"5.", 5000000000},
      {"00012.5000000000000000", 12500000000},
      {"9223372035", 9223372035000000000},
      {"9223372035.000000001", -1},
      {"", -1},
      {"e5", -1},
      {"1e", -1},
      {"+1", -1},
      {"1..2", -1},
      {"12345678901234567891", -1},
      {"1e-500", -1},
      {"0x10", -1},
      {"1 ", -1},
  };
  for (const auto& c : cases) {
    // Set before each call so that a value left from the previous case cannot pass for this one's.
    int64_t ns = -1;
    bool good = ParseSeconds(c.text, c.text + std::strlen(c.text), ns);
    // -1 can stand for a refusal in the table because no accepted time is negative.
    EXPECT_EQ(good, c.ns >= 0) << c.text;
    if (good) {
      EXPECT_EQ(ns, c.ns) << c.text;
    }
  }
}

TEST(CaptureFile, ColumnNamesInAnyOrder) {
  // The first name is empty, as for an index column without a title; that column is skipped, not
  // refused. A quoted name counts the same as a bare one. end_seconds and code_sum are not named,
  // so they must come back as unknown.
  const char* names = ",\"code\",volts,index,seconds,channel,sub_channel,averaging,digital_input";
  ColumnOrder columns;
  ASSERT_EQ(ParseColumnNames(names, names + std::strlen(names), ',', columns), nullptr);
  // The 17 falls under the empty name and is dropped; the row's index is the 4 in the fourth
  // column.
  const char* text = "17,32769,0.000153,4,0.25,2,3,1,0";  // pandas' own index first
  CsvRow row;
  ASSERT_EQ(ParseSeparatedRow(text, text + std::strlen(text), ',', columns, row), nullptr);
  EXPECT_EQ(row.index, 4u);
  EXPECT_EQ(row.code, 32769);
  EXPECT_EQ(row.startNs, 250000000);
  EXPECT_EQ(row.endNs, kUnknownEnd);
  EXPECT_EQ(row.codeSum, kUnknownSum);
  EXPECT_EQ(ExactCodeOf(row), 32769.0) << "averaging 1: the code is exact without its sum";
  // Only the averaging is changed; the sum is still unknown. With averaging 1 the code is itself
  // the one conversion, but a mean of three has been rounded down and the lost part cannot be
  // recovered.
  row.averaging = 3;
  EXPECT_EQ(ExactCodeOf(row), kNoExactCode) << "averaging 3 without its sum";
  // The same row without its last field, digital_input. Eight fields are enough in the default
  // order, but here nine columns were named and each row must fill them all.
  const char* eight = "17,32769,0.000153,4,0.25,2,3,1";  // no field left out when named
  EXPECT_NE(ParseSeparatedRow(eight, eight + std::strlen(eight), ',', columns, row), nullptr);
  // The first list lacks required columns, the second names index twice.
  for (const char* bad : {"index,seconds,channel",
                          "index,index,seconds,channel,sub_channel,"
                          "averaging,volts,code,digital_input"}) {
    EXPECT_NE(ParseColumnNames(bad, bad + std::strlen(bad), ',', columns), nullptr) << bad;
  }
}

// Fields are found by key, so a missing one is reported by its name. `"code":null` with -10 V is
// the time-out, and end_seconds may be null or absent. Numbers must be JSON numbers: a code or
// code_sum in quotes is refused even when its digits are right. The sums follow the same rule as
// in separated rows: 32768 * 4 + 3 = 131075 is good, 131076 is not.
const RowCase kJson[] = {
    {R"({"index":0,"seconds":0.000012,"channel":1,"sub_channel":3,"averaging":4,)"
     R"("volts":0.000000,"code":32768,"digital_input":0,"end_seconds":0.000052})",
     nullptr},
    {R"({"index":0,"seconds":0,"channel":1,"sub_channel":3,"averaging":4,)"
     R"("volts":-10.0,"code":null,"digital_input":0,"end_seconds":null})",
     nullptr},
    {R"({"index":0.0,"seconds":1.5e-6,"channel":1.0,"sub_channel":3,"averaging":4,)"
     R"("volts":0.0,"code":32768.0,"digital_input":0})",
     nullptr},
    {R"({"index":0,"seconds":0,"channel":1})", "sub_channel"},
    {R"({"index":-1,"seconds":0})", "index"},
    {R"({"index":0,"seconds":1e300,"channel":1,"sub_channel":3,"averaging":4,)"
     R"("volts":0.0,"code":32768,"digital_input":0})",
     "seconds"},
    {R"({"index":0,"seconds":-0.5,"channel":1,"sub_channel":3,"averaging":4,)"
     R"("volts":0.0,"code":32768,"digital_input":0})",
     "seconds"},
    {R"({"index":0,"seconds":0,"channel":1,"sub_channel":3,"averaging":4,)"
     R"("volts":1e308,"code":32768,"digital_input":0})",
     "not those of the code"},
    {R"({"index":0,"seconds":0,"channel":1,"sub_channel":3,"averaging":4,)"
     R"("volts":0.0,"code":"32768","digital_input":0})",
     "code"},
    {R"({"index":0,"seconds":0,"channel":1.5,"sub_channel":3,"averaging":4,)"
     R"("volts":0.0,"code":32768,"digital_input":0})",
     "channel"},
    {R"({"index":0,"seconds":1,"channel":1,"sub_channel":3,"averaging":4,)"
     R"("volts":0.0,"code":32768,"digital_input":0,"end_seconds":0.5})",
     "end_seconds"},
    {R"([1,2])", "not a JSON object"},
    {R"({"index":0,)", "not a JSON object"},
    {R"({"index":0,"seconds":0,"channel":1,"sub_channel":3,"averaging":4,)"
     R"("volts":0.0,"code":32768,"digital_input":0,"code_sum":131075})",
     nullptr},
    {R"({"index":0,"seconds":0,"channel":1,"sub_channel":3,"averaging":4,)"
     R"("volts":0.0,"code":32768,"digital_input":0,"code_sum":131076})",
     "the code_sum: its mean"},
    {R"({"index":0,"seconds":0,"channel":1,"sub_channel":3,"averaging":4,)"
     R"("volts":0.0,"code":32768,"digital_input":0,"code_sum":"131072"})",
     "code_sum"},
};

TEST(CaptureFile, JsonRows) {
  for (const RowCase& c : kJson) {
    CsvRow row;
    ExpectProblem(c.text, ParseJsonRow(c.text, c.text + std::strlen(c.text), row), c.problem);
  }
}

// Whole files through the reader: the header against the rows, the rows
// against each other, the line named.
class CaptureFileRead : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture and calls SetUp and TearDown for each test, so tests share no
  // directory, rows or facts.
  void SetUp() override { dir_ = MakeTempDir("q47-file-"); }
  void TearDown() override { RemoveTempDir(dir_); }

  // Reads `text` as a file; "" when it is good, else the error.
  std::string Read(const std::string& text) {
    // The name stays r.csv for NDJSON and WAV contents as well, so the reader has to tell the
    // format from the bytes.
    std::string path = dir_ + "/r.csv";
    // Binary mode keeps the bytes as given: the WAV tests depend on zero bytes and exact sizes,
    // which newline translation could upset.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    // A test may call Read many times; without this the rows of earlier files would be counted
    // again.
    rows_.clear();
    char error[600] = "";
    if (ReadCaptureFile(path.c_str(), facts_, Keep, &rows_, error, sizeof error)) return "";
    std::string shown = error;
    // Line errors are cut to start at ", line", since the path before it differs from run to run.
    // An error that names no line is returned whole, path included.
    size_t line = shown.find(", line");
    return line == std::string::npos ? shown : shown.substr(line);  // without the directory
  }

  // Static, so that it converts to the plain function pointer FileRowSink; the vector therefore
  // comes in through `context`. It returns true each time because false would stop the reading
  // early.
  static bool Keep(void* context, const CsvRow& row) {
    static_cast<std::vector<CsvRow>*>(context)->push_back(row);
    return true;
  }

  std::string dir_;
  // Holds what the latest ReadCaptureFile call stored; Read clears the rows but not this.
  FileFacts facts_;
  std::vector<CsvRow> rows_;
};

// The header and the two rows agree, so a case can break one thing at a time. At 100 a second the
// period is 10 ms, and row 1 starts exactly that long after row 0. The rows' inputs, 0/0 and 1/3,
// are the two the header lists.
constexpr char kHeader[] = "# adc 600, averaging 1, inputs 0/0 1/3, rate 100.000\n";
constexpr char kRow0[] = "0,0.000002142,0,0,1,-3.600009,9175,0,0.000012142\n";
constexpr char kRow1[] = "1,0.010002142,1,3,1,-3.600009,9175,0,0.010012142\n";

// Covers both header forms, the "#" line and the JSON object, then rows against the header and
// against each other. Indexes must rise strictly, so a repeated row is refused. With rate 100,
// index 1 at 0.000102142 s lies in the same 10 ms period as index 0. Column names after a row are
// read as a row and fail at the index.
TEST_F(CaptureFileRead, RefusesWhatTheRecordCannotMean) {
  struct {
    std::string text;
    const char* error;  // how the error starts; "" good
  } cases[] = {
      {std::string(kHeader) + kRow0 + kRow1, ""},
      {"# adc 600, averaging 1, inputs 0/0, rate 3e9\n" + std::string(kRow0),
       ", line 1: the header's rate"},
      {"# adc 600, averaging 1, inputs 0/0, rate inf\n", ", line 1: the header's rate"},
      {"# adc 600, averaging 1, inputs 0/0, rate 1e300\n", ", line 1: the header's rate"},
      {"# adc 600, averaging 1, inputs 0/0, rate -1\n", ", line 1: the header's rate"},
      {"# adc 601, averaging 1, inputs 0/0, rate 0\n", ", line 1: the header's adc"},
      {"# adc 600, averaging 0, inputs 0/0, rate 0\n", ", line 1: the header's averaging"},
      {"# adc 600, averaging 1, inputs 0/0 0/0, rate 0\n", ", line 1: the header's inputs"},
      {"# adc 600, averaging 1, inputs 4/0, rate 0\n", ", line 1: the header's inputs"},
      {"# adc 600, averaging 1, rate 0\n", ", line 1: the header's averaging"},
      {"# started \x1b]0;x\x07\n", ", line 1: the start time"},
      {std::string(kHeader) + kHeader, ", line 2: a second header"},
      {std::string(kHeader) + "0,0.000002142,2,0,1,-3.600009,9175,0\n",
       ", line 2: the channel and sub_channel: not one of the header's inputs"},
      {std::string(kHeader) + kRow0 + "1,0.000102142,1,3,1,-3.600009,9175,0\n",
       ", line 3: the seconds: a second reading in one period"},
      {std::string(kRow1) + kRow0, ", line 2: the index"},
      {std::string(kRow0) + "5,0.000001,0,0,1,-3.600009,9175,0\n",
       ", line 2: the seconds: before the row before's"},
      {std::string(kRow0) + kRow0, ", line 2: the index"},
      {"index,seconds\n", ", line 1: the column names lack"},
      {std::string(kRow0) +
           "index,seconds,channel,sub_channel,averaging,volts,code,digital_input\n",
       ", line 2: the index"},
      {R"({"program":"q47","adc":600,"averaging":1,"inputs":["0/0"],"rate":1e300})"
       "\n",
       ", line 1: the header's rate"},
      {R"({"program":"q47","started":"\u001b[2J","adc":600,"averaging":1,"inputs":["0/0"],"rate":0})"
       "\n",
       ", line 1: the header's \"started\""},
      {R"({"program":"q47","adc":600,"averaging":1,"inputs":["0/0","0/0"],"rate":0})"
       "\n",
       ", line 1: the header's \"inputs\""},
  };
  for (const auto& c : cases) {
    std::string error = Read(c.text);
    EXPECT_EQ(error.substr(0, std::strlen(c.error)), c.error) << c.text << error;
    // Needed beside the prefix check: an expected "" is a prefix of every error, so only this line
    // catches a good file that was refused.
    EXPECT_EQ(error.empty(), *c.error == '\0') << c.text << error;
  }
}

// Gaps in the indexes are allowed: rows 4 and 9 start at 40 and 90 ms, where a 10 ms period puts
// them, so a file with rows filtered out still agrees with its header.
TEST_F(CaptureFileRead, TakesAFilteredSubsetAndTheHeaderFacts) {
  ASSERT_EQ(Read(std::string(kHeader) +
                 "index,seconds,channel,sub_channel,averaging,volts,code,digital_input\n" +
                 "4,0.040002142,0,0,1,-3.600009,9175,0\n9,0.090002142,1,3,1,-3.600009,9175,0\n"),
            "");
  ASSERT_EQ(rows_.size(), 2u);
  EXPECT_EQ(rows_[1].index, 9u);
  EXPECT_EQ(facts_.adc, 600u);
  EXPECT_EQ(facts_.rate, 100.0);
  EXPECT_EQ(facts_.inputs.count, 2);
}

using namespace std::string_literals;

// A WAV header as capture writes it, with the parts a test changes.
std::string Wav(const std::string& fmt, const std::string& comment, const std::string& data,
                bool sized = true) {
  // RIFF sizes are stored lowest byte first; each cast keeps just the low eight bits of the
  // shifted value.
  auto le32 = [](uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  // The ICMT size counts the comment's closing zero byte, hence the + 1.
  std::string info = "INFO" + std::string("ICMT") + le32(comment.size() + 1) + comment + '\0';
  // RIFF chunks start on even offsets, so an odd length gets a padding byte. With kSettings, 46
  // characters and a zero make 47, the INFO text comes to 59 bytes and is padded to 60. The LIST
  // size includes the padding, the ICMT size does not.
  if (info.size() % 2) info += '\0';
  // The RIFF size is 0xFFFFFFFF in every file made here. With `sized` false the data size is too,
  // as when the writer cannot go back to fill it in.
  return "RIFF" + le32(0xFFFFFFFF) + "WAVE" + "fmt " + le32(16) + fmt + "LIST" + le32(info.size()) +
         info + "data" + le32(sized ? data.size() : 0xFFFFFFFF) + data;
}

// PCM, 2 channels, 50 samples a second each, 16 bits.
const std::string kPcm("\x01\x00\x02\x00\x32\x00\x00\x00\xc8\x00\x00\x00\x04\x00\x10\x00", 16);
// Agrees with kPcm: rate 100 is shared by two inputs, which gives two channels at 50 samples a
// second each.
const std::string kSettings = "adc 600, averaging 1, inputs 0/0 1/3, rate 100";

TEST_F(CaptureFileRead, WavHeadersAndTheirSettings) {
  // The length is given because the literal holds zero bytes and would otherwise end at the first
  // one.
  std::string samples("\x00\x00\x01\x00\xff\xff\x00\x80", 8);  // 0, 1, -1, -32768
  ASSERT_EQ(Read(Wav(kPcm, kSettings, samples)), "");
  ASSERT_EQ(rows_.size(), 4u);
  // Samples are signed and codes are not, so a code is the sample plus 32768: 1 becomes 32769 and
  // -32768 becomes 0.
  EXPECT_EQ(rows_[1].code, 32769);
  // Samples alternate between the inputs in the header's order, so the second belongs to input
  // 1/3.
  EXPECT_EQ(rows_[1].channel, 1);
  EXPECT_EQ(rows_[3].code, 0);
  // A WAV has no times of its own; the start comes from the index and the rate, 3 * 10 ms =
  // 30000000 ns.
  EXPECT_EQ(rows_[3].startNs, 30000000) << "the fourth grid point of 100 a second";
  ASSERT_EQ(Read(Wav(kPcm, kSettings, samples, false)), "") << "a WAV written to a pipe";
  EXPECT_EQ(rows_.size(), 4u);
  std::string eightBit = kPcm;
  // Byte 14 of the fmt data is the low byte of the bits per sample; byte 2, changed below, is the
  // low byte of the channel count.
  eightBit[14] = 8;
  std::string oneChannel = kPcm;
  oneChannel[2] = 1;
  // Two cases differ only in how the data is short: seven bytes with a size of seven end in half a
  // sample, while eight announced and six present end before their size. The last two files are
  // written by hand with the s suffix, which keeps their zero bytes.
  struct {
    std::string file;
    const char* error;
  } cases[] = {
      {Wav(eightBit, kSettings, samples), "not 16-bit PCM"},
      {Wav(oneChannel, kSettings, samples), "channels or rate are not those"},
      {Wav(kPcm, "adc 600, averaging 1, inputs 0/0 1/3, rate 3e9", samples), "the header's rate"},
      {Wav(kPcm, "something else", samples), "not capture's"},
      {Wav(kPcm, kSettings, samples.substr(0, 7)), "half a sample"},
      {Wav(kPcm, kSettings, samples).substr(0, Wav(kPcm, kSettings, samples).size() - 2),
       "end before their size"},
      {"RIFF\xff\xff\xff\xffWAVEdata\x00\x00\x00\x00"s, "data before its fmt"},
      {"RIFF\xff\xff\xff\xffWAVEfmt \xff\xff\xff\x00"s, "past the header's end"},
  };
  for (const auto& c : cases) {
    std::string error = Read(c.file);
    // Searches the whole error rather than its start, because the path may still stand in front of
    // it.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.error << ": " << error;
  }
}

}  // namespace
