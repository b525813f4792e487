// The frame as bytes: each case starts from a terminal known to show a blank
// window with its cursor hidden at (1,1), changes what it shows or the
// model, and expects the exact bytes. The terminal speaks the VT100/xterm
// sequences; `wrapsAtOnce` makes it one without the deferred wrap.
#include "console/frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

namespace {

void Put(Screen& screen, int column, int row, const std::string& text) {
  std::memcpy(&screen.cells[row - 1][column - 1], text.data(), text.size());
}

void NothingChanged(Shown&, Screen&) {}

void OneWord(Shown&, Screen& model) {
  Put(model, 10, 5, "MODEL");
}

void WordWhereTheCursorIs(Shown& shown, Screen& model) {
  shown.column = shown.row = 5;
  Put(model, 5, 5, "Z");
}

// Changes 7 unchanged cells apart go as one stretch, 8 apart as two.
void ChangesSevenApart(Shown&, Screen& model) {
  Put(model, 1, 2, "a");
  Put(model, 9, 2, "b");
}

void ChangesEightApart(Shown&, Screen& model) {
  Put(model, 1, 2, "a");
  Put(model, 10, 2, "b");
}

// The changes cost 9 + 8 bytes; clearing (7) and painting "ab" (2 + 8) as
// many: no clear on a tie. One more changed cell and the clear pays.
void ClearCostsAsMuch(Shown& shown, Screen& model) {
  Put(shown.screen, 1, 1, "xxxxxxxxx");
  Put(model, 1, 1, "ab");
}

void ClearCostsLess(Shown& shown, Screen& model) {
  Put(shown.screen, 1, 1, "xxxxxxxxxx");
  Put(model, 1, 1, "ab");
}

void NothingKnown(Shown& shown, Screen& model) {
  std::memset(shown.screen.cells, 0, sizeof shown.screen.cells);
  shown.column = 0;
  Put(model, 1, 1, "hi");
}

void LastRowFull(Shown&, Screen& model) {
  Put(model, 1, 24, std::string(80, 'x'));
}

// Written up to the last column, the cursor waits there: the next row's
// change needs a move.
void UpToTheLastColumnThenNextRow(Shown&, Screen& model) {
  Put(model, 80, 1, "x");
  Put(model, 1, 2, "y");
}

void CursorShownAt(Shown&, Screen& model) {
  model.cursorVisible = true;
  model.column = 3;
  model.row = 4;
}

void CursorHidden(Shown& shown, Screen&) {
  shown.screen.cursorVisible = true;
}

void CursorMovedWhileShown(Shown& shown, Screen& model) {
  shown.screen.cursorVisible = model.cursorVisible = true;
  model.column = 7;
}

// The cursor past the last column, where the console leaves it after
// writing there: reached by writing the last cell again.
void CursorPastTheLastColumn(Shown& shown, Screen& model) {
  Put(shown.screen, 80, 1, "q");
  Put(model, 80, 1, "q");
  model.cursorVisible = true;
  model.column = 81;
}

struct FrameCase {
  const char* name;
  void (*arrange)(Shown& shown, Screen& model);
  bool wrapsAtOnce;
  std::string bytes;
};

void PrintTo(const FrameCase& row, std::ostream* os) {
  *os << row.name;
}

const std::string kClear = "\x1b[H\x1b[2J";
const std::string kShow = "\x1b[?25h\x1b[0 q";

const FrameCase kFrameCases[] = {
    {"NothingChanged", NothingChanged, false, ""},
    {"OneWord", OneWord, false, "\x1b[5;10HMODEL"},
    {"NoMoveWhereTheCursorIs", WordWhereTheCursorIs, false, "Z"},
    {"ChangesSevenApartAsOne", ChangesSevenApart, false, "\x1b[2;1Ha       b"},
    {"ChangesEightApartAsTwo", ChangesEightApart, false, "\x1b[2;1Ha\x1b[2;10Hb"},
    {"ClearCostingAsMuchIsNotSent", ClearCostsAsMuch, false, "ab       "},
    {"ClearCostingLessIsSent", ClearCostsLess, false, kClear + "ab"},
    {"NothingKnownIsCleared", NothingKnown, false, kClear + "hi"},
    {"LastRowFull", LastRowFull, false, "\x1b[24;1H" + std::string(80, 'x')},
    {"LastRowFullLastCellLeftAlone", LastRowFull, true, "\x1b[24;1H" + std::string(79, 'x')},
    {"WrapWaitsAtTheLastColumn", UpToTheLastColumnThenNextRow, false, "\x1b[1;80Hx\x1b[2;1Hy"},
    {"WrapAtOnceLeavesTheCursorUnknown", UpToTheLastColumnThenNextRow, true,
     "\x1b[1;80Hx\x1b[2;1Hy"},
    {"CursorShown", CursorShownAt, false, "\x1b[4;3H" + kShow},
    {"CursorHidden", CursorHidden, false, "\x1b[?25l"},
    {"CursorMovedOnly", CursorMovedWhileShown, false, "\x1b[1;7H"},
    {"CursorPastTheLastColumn", CursorPastTheLastColumn, false, "\x1b[1;80Hq" + kShow},
    {"CursorPastTheLastColumnWrapAtOnce", CursorPastTheLastColumn, true, "\x1b[1;80H" + kShow},
};

Capabilities Vt100(bool wrapsAtOnce) {
  Capabilities caps{};
  std::strcpy(caps.clear, kClear.c_str());
  std::strcpy(caps.hideCursor, "\x1b[?25l");
  std::strcpy(caps.showCursor, "\x1b[?25h");
  caps.wrapsAtOnce = wrapsAtOnce;
  return caps;
}

class FrameTest : public testing::TestWithParam<FrameCase> {};

// The exact bytes; after them the terminal shows the model, so a second
// frame is empty.
TEST_P(FrameTest, SendsExactlyTheBytes) {
  Shown shown{};
  ScreenClear(shown.screen);
  shown.column = shown.row = 1;
  Screen model{};
  ScreenClear(model);
  GetParam().arrange(shown, model);
  Capabilities caps = Vt100(GetParam().wrapsAtOnce);
  Bytes out{};
  MakeFrame(shown, model, caps, out);
  EXPECT_EQ(std::string(out.data, out.length), GetParam().bytes);
  EXPECT_TRUE(ModelShown(shown, model));
  out.length = 0;
  MakeFrame(shown, model, caps, out);
  EXPECT_EQ(std::string(out.data, out.length), "");
}

INSTANTIATE_TEST_SUITE_P(Table, FrameTest, testing::ValuesIn(kFrameCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A terminal without a clear gets every row written as a change.
TEST(FrameWithoutClear, WritesTheRowsInstead) {
  Shown shown{};
  std::memset(shown.screen.cells, 0, sizeof shown.screen.cells);
  Screen model{};
  ScreenClear(model);
  Capabilities caps = Vt100(false);
  caps.clear[0] = '\0';
  Bytes out{};
  MakeFrame(shown, model, caps, out);
  std::string bytes(out.data, out.length);
  EXPECT_EQ(bytes.find(kClear), std::string::npos);
  EXPECT_EQ(bytes.substr(0, 6 + 80 + 3), "\x1b[1;1H" + std::string(80, ' ') + "\x1b[2");
  EXPECT_TRUE(ModelShown(shown, model));
}

// Bytes beyond the room are left out whole, never cut.
TEST(FrameBytes, AppendKeepsWithinTheRoom) {
  Bytes out{};
  out.length = sizeof out.data - 2;
  Append(out, "abc");
  EXPECT_EQ(out.length, sizeof out.data - 2);
  Append(out, "ab");
  EXPECT_EQ(out.length, sizeof out.data);
}

}  // namespace
