// The console core that both back ends share, driven through the fake: the
// line editor, the echo, the pending second code of a key without a
// character.
#include "console/console_core.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/fake_console.h"

namespace {

// `text` at `column` of a row, the rest blank.
std::string RowWith(int column, const std::string& text) {
  std::string row(kScreenColumns, ' ');
  row.replace(column - 1, text.size(), text);
  return row;
}

const std::string kPrompt = "Enter ADC (check your manual) ";

struct EditCase {
  const char* name;
  std::vector<int> keys;           // a 0 takes the next code as its second code
  std::vector<std::string> lines;  // what the ReadLine calls give, until one fails
  std::string row1;                // row 1 from column 1 afterwards
  std::string row2;
  int cursorColumn, cursorRow;
};

std::vector<int> Typed(const std::string& text) {
  return std::vector<int>(text.begin(), text.end());
}

std::vector<int> Joined(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::string k55 = "6543210987654321098765432109876543210987654321098765432";

// Each line is edited after the prompt, at (31, 1), as the address dialog does.
const EditCase kEditCases[] = {
    {"EchoedUpToEnter", Typed("608\r"), {"608\n"}, kPrompt + "608", "", 1, 2},
    {"BackspaceBothCodes",
     Typed("12\x7f"
           "3\b4\r"),
     {"14\n"},
     kPrompt + "14",
     "",
     1,
     2},
    {"BackspaceNeverPastTheLineStart",
     Typed("\x7f\x7f"
           "5\r"),
     {"5\n"},
     kPrompt + "5",
     "",
     1,
     2},
    {"BackspaceErasesEveryCharacter", Typed("ab\x7f\x7f\r"), {"\n"}, kPrompt, "", 1, 2},
    // 50 characters fill row 1; the erase goes back over the wrap, and what
    // comes next lands where the erased characters stood.
    {"BackspaceAcrossTheWrappedRow",
     Typed(k55 + "\x7f\x7f\x7f\x7f\x7f\x7f\x7f"),
     {k55.substr(0, 48)},
     kPrompt + k55.substr(0, 48),
     "",
     79,
     1},
    {"TypingAfterBackspaceAcrossTheWrap",
     Typed(k55 + "\x7f\x7f\x7f\x7f\x7f\x7f\x7fxyz\r"),
     {k55.substr(0, 48) + "xyz\n"},
     kPrompt + k55.substr(0, 48) + "xy",
     "z",
     1,
     3},
    {"KeysWithoutACharacterAndControlKeysIgnored",
     Joined(Typed("1"), Joined({0, kKeyUp, 0, kKeyBackspace, 1, 27}, Typed("2\r"))),
     {"12\n"},
     kPrompt + "12",
     "",
     1,
     2},
    {"NewlineEndsTheLineToo", Typed("7\n"), {"7\n"}, kPrompt + "7", "", 1, 2},
    {"EndOfInputWithoutEnterGivesWhatWasTyped", Typed("34"), {"34"}, kPrompt + "34", "", 33, 1},
    {"EndOfInputWithNothingTypedFails", {}, {}, kPrompt, "", 31, 1},
};

void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.name;
}

class LineEditor : public testing::TestWithParam<EditCase> {
 protected:
  void SetUp() override { FakeConsoleReset(); }
};

TEST_P(LineEditor, ShowsExactlyTheLineBeingEdited) {
  const EditCase& c = GetParam();
  Print("%s", kPrompt.c_str());
  for (int key : c.keys) FakeKey(key);
  std::vector<std::string> lines;
  char buffer[kLineBufferSize] = "untouched";
  while (ReadLine(buffer)) lines.emplace_back(buffer);
  EXPECT_EQ(lines, c.lines);
  if (c.lines.empty()) {
    EXPECT_STREQ(buffer, "untouched");
  }
  EXPECT_EQ(FakeRow(1), RowWith(1, c.row1));
  EXPECT_EQ(FakeRow(2), RowWith(1, c.row2));
  EXPECT_EQ(fakeScreen.column, c.cursorColumn);
  EXPECT_EQ(fakeScreen.row, c.cursorRow);
}

INSTANTIATE_TEST_SUITE_P(Keys, LineEditor, testing::ValuesIn(kEditCases),
                         [](const testing::TestParamInfo<EditCase>& row) {
                           return std::string(row.param.name);
                         });

class ConsoleCore : public testing::Test {
 protected:
  void SetUp() override { FakeConsoleReset(); }
};

// A line longer than 79 characters comes in pieces of 79, its line end with
// the last; the next line is read only once the pieces are all handed out.
TEST_F(ConsoleCore, LongLinesAreHandedOut79AtATime) {
  FakeType((std::string(100, 'a') + "\r" + std::string(79, 'b') + "\r").c_str());
  char buffer[kLineBufferSize];
  std::vector<std::string> lines;
  while (ReadLine(buffer)) lines.emplace_back(buffer);
  EXPECT_EQ(lines, (std::vector<std::string>{std::string(79, 'a'), std::string(21, 'a') + "\n",
                                             std::string(79, 'b'), "\n"}));
}

// GetKey gives 0, then the second code at once, with KeyPressed true between;
// a ReadLine after the 0 does not see the second code.
TEST_F(ConsoleCore, SecondCodeIsPendingUntilTakenAndGoneForALine) {
  FakeKey(0);
  FakeKey(kKeyUp);
  FakeKey(0);
  FakeKey(kKeyF1);
  FakeType("9\r");
  EXPECT_EQ(GetKey(), 0);
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(GetKey(), kKeyUp);
  EXPECT_EQ(GetKey(), 0);
  char buffer[kLineBufferSize];
  ASSERT_TRUE(ReadLine(buffer));
  EXPECT_STREQ(buffer, "9\n");
  EXPECT_TRUE(FakeKeysUsed());
}

// GetKeyEcho shows printable ASCII at the cursor; no control key, no key
// without a character and no second code (kKeyF1 is ';').
TEST_F(ConsoleCore, EchoShowsPrintableKeysOnly) {
  MoveTo(5, 3);
  FakeType("a");
  FakeKey(kKeyEscape);
  FakeKey(0);
  FakeKey(kKeyF1);
  FakeKey(kKeyEnter);
  FakeType("~");
  for (int i = 0; i < 6; ++i) GetKeyEcho();
  EXPECT_EQ(FakeRow(3), RowWith(5, "a~"));
  EXPECT_EQ(fakeScreen.column, 7);
}

}  // namespace
