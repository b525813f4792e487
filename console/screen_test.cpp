/*
 * Checks the screen model by writing text and comparing rows and cursor with what an 80x24
 * terminal would show. A table drives the ScreenPut cases, each on a fresh screen with marker text
 * at top and bottom, while moves and erasing have tests of their own. Rows and columns are 1-based
 * throughout, as in the model's interface.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Row(const Screen& screen, int row) {
  // The length is needed because a row has no terminating zero.
  return std::string(screen.cells[row - 1], kScreenColumns);
}

// `text` at `column` on `row`, the rest of the row blank.
std::string RowWith(int column, const std::string& text) {
  std::string row(kScreenColumns, ' ');
  // Replaces as many blanks as the text is long, so the row stays 80 wide only while the text ends
  // by column 80.
  row.replace(column - 1, text.size(), text);
  return row;
}

// A row's cells from `column` on: `text`, then blanks.
struct Expected {
  int row;
  std::string text;
  int column;
};

struct PutCase {
  const char* name;
  int column, row;  // where the text starts
  std::string text;
  std::vector<Expected> rows;
  int cursorColumn, cursorRow;
};

// Row 1 holds "top" and row 24 "end" before each case, to show what moved.
const PutCase kPutCases[] = {
    {"WrapsAtColumn80", 75, 5, "0123456789", {{5, "012345", 75}, {6, "6789", 1}}, 5, 6},
    {"CursorWaitsPastTheLastColumn",
     71,
     5,
     "0123456789",
     {{5, "0123456789", 71}, {6, "", 1}},
     81,
     5},
    {"LineEndOnRow24Scrolls", 1, 24, "\nB", {{1, "", 1}, {23, "end", 1}, {24, "B", 1}}, 2, 24},
    {"WrapOnRow24Scrolls", 79, 24, "XYZ", {{23, "XY", 79}, {24, "Z", 1}}, 2, 24},
    {"TwentyFiveLineEndsKeepTheLastRows",
     1,
     1,
     std::string(25, '\n') + "x",
     {{1, "", 1}, {24, "x", 1}},
     2,
     24},
    {"BackspaceStopsAtColumn1", 1, 5, "\b\bx", {{5, "x", 1}}, 2, 5},
    {"BackspaceFromPastTheLastColumnLandsOnIt", 79, 5, "ab\bc", {{5, "ac", 79}, {6, "", 1}}, 81, 5},
    {"CarriageReturn", 10, 5, "abc\rX", {{5, "X        abc", 1}}, 2, 5},
};

void PrintTo(const PutCase& c, std::ostream* os) {
  *os << c.name;
}

class ScreenPutTest : public testing::TestWithParam<PutCase> {};

TEST_P(ScreenPutTest, ShowsTextAsAn80x24Terminal) {
  const PutCase& c = GetParam();
  Screen screen;
  // Screen has no initialisers, so cells and cursor are indeterminate until this call.
  ScreenClear(screen);
  ScreenPut(screen, "top", 3);
  ASSERT_TRUE(ScreenMoveTo(screen, 1, 24));
  ScreenPut(screen, "end", 3);
  ASSERT_TRUE(ScreenMoveTo(screen, c.column, c.row));
  // With 25 line ends from row 1, 23 bring the cursor to row 24 and two scroll, so "top" is gone
  // and the "x" lands on row 24.
  ScreenPut(screen, c.text.data(), c.text.size());
  for (const Expected& e : c.rows) {
    EXPECT_EQ(Row(screen, e.row).substr(e.column - 1),
              RowWith(e.column, e.text).substr(e.column - 1))
        << "row " << e.row;
  }
  EXPECT_EQ(screen.column, c.cursorColumn);
  EXPECT_EQ(screen.row, c.cursorRow);
}

INSTANTIATE_TEST_SUITE_P(Text, ScreenPutTest, testing::ValuesIn(kPutCases),
                         [](const testing::TestParamInfo<PutCase>& row) {
                           // The names must be unique and free of spaces and punctuation for
                           // GoogleTest.
                           return std::string(row.param.name);
                         });

TEST(ScreenMoveTo, PositionsOutsideThe80x24ScreenAreIgnored) {
  Screen screen;
  ScreenClear(screen);
  // No position tried below has column 80 or row 24, so a refused move that still changed either
  // one would show.
  ASSERT_TRUE(ScreenMoveTo(screen, 80, 24));
  for (auto [column, row] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 25}, {-5, -5}}) {
    EXPECT_FALSE(ScreenMoveTo(screen, column, row)) << column << "," << row;
    EXPECT_EQ(screen.column, 80);
    EXPECT_EQ(screen.row, 24);
  }
}

// The line editor's erase: back over a wrap onto the row above, never past
// the top-left cell.
TEST(ScreenEraseBack, ErasesBackAcrossTheWrapAndStopsAtTheTopLeft) {
  Screen screen;
  ScreenClear(screen);
  ASSERT_TRUE(ScreenMoveTo(screen, 79, 1));
  ScreenPut(screen, "abc", 3);  // "ab" ends row 1, "c" starts row 2
  // The cursor is at column 2 of row 2, so this removes "c" without leaving the row.
  ScreenEraseBack(screen);
  EXPECT_EQ(Row(screen, 2), RowWith(1, ""));
  EXPECT_EQ(screen.column, 1);
  EXPECT_EQ(screen.row, 2);
  // From column 1 it goes to column 80 of the row above and blanks the "b".
  ScreenEraseBack(screen);
  EXPECT_EQ(Row(screen, 1), RowWith(79, "a"));
  EXPECT_EQ(screen.column, 80);
  EXPECT_EQ(screen.row, 1);
  ScreenPut(screen, "B", 1);  // typed again, in the erased cell
  EXPECT_EQ(Row(screen, 1), RowWith(79, "aB"));

  ASSERT_TRUE(ScreenMoveTo(screen, 2, 1));
  // The first call blanks column 1 and stops there; the second finds the cursor at (1,1) and
  // changes nothing.
  ScreenEraseBack(screen);
  ScreenEraseBack(screen);
  EXPECT_EQ(screen.column, 1);
  EXPECT_EQ(screen.row, 1);
  EXPECT_EQ(Row(screen, 1), RowWith(79, "aB"));
}

}  // namespace
