/*
 * Checks the exact bytes sent to bring one picture to another, and the UTF-8 encoding of single
 * cells. The tests share two global pictures: each sets both up, changes the wanted one and
 * compares the frame's bytes. A frame also updates the shown picture, so a second call in the same
 * test continues from the first.
 */
#include "scope/picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// VT100 sequences: moves are "ESC [ row ; column H".
Capabilities Vt100(bool wrapsAtOnce = false) {
  Capabilities caps{};
  std::strcpy(caps.hideCursor, "\x1b[?25l");
  std::strcpy(caps.showCursor, "\x1b[?25h");
  caps.wrapsAtOnce = wrapsAtOnce;
  return caps;
}

// Kept out of the stack: a picture is 150 KB.
Picture shown, want;

void BlankBoth(int columns, int rows) {
  ClearPicture(shown, columns, rows);
  ClearPicture(want, columns, rows);
}

// The one limit serves as both the buffer's room and the frame's budget; it must not exceed the
// static buffer's 65536 bytes.
std::string Frame(const Capabilities& caps, std::size_t room = 65536) {
  static char out[65536];
  std::size_t length = PictureFrame(shown, want, caps, out, room, room);
  return std::string(out, length);
}

// Three blanks between changes cost 3 bytes against 6 for a move to column 5, so they are written
// over; nine blanks cost more than the 7-byte move to column 11.
TEST(PictureFrame, WritesTheChangedStretchesOfEachRow) {
  struct Case {
    const char* what;
    int column, row;  // 1-based cells set in `want`
    char32_t cell;
    int column2, row2;
    char32_t cell2;
    const char* bytes;
  } cases[] = {
      {"one cell", 3, 2, U'A', 0, 0, 0, "\x1b[2;3HA"},
      {"near changes: the blanks between written over", 1, 1, U'A', 5, 1, U'B', "\x1b[1;1HA   B"},
      {"far changes: two moves", 1, 1, U'A', 11, 1, U'B', "\x1b[1;1HA\x1b[1;11HB"},
      {"two rows", 2, 1, U'x', 2, 3, U'y', "\x1b[1;2Hx\x1b[3;2Hy"},
      {"a braille cell in UTF-8", 1, 1, U'\u2867', 0, 0, 0, "\x1b[1;1H\xe2\xa1\xa7"},
  };
  for (const Case& c : cases) {
    BlankBoth(20, 4);
    want.cells[c.row - 1][c.column - 1] = c.cell;
    // Column 0 stands for no second cell, as columns count from 1.
    if (c.column2) want.cells[c.row2 - 1][c.column2 - 1] = c.cell2;
    EXPECT_EQ(Frame(Vt100()), c.bytes) << c.what;
    EXPECT_FALSE(PictureDiffers(shown, want)) << c.what;
    EXPECT_EQ(Frame(Vt100()), "") << c.what << ": nothing more to send";
  }
}

TEST(PictureFrame, CursorHiddenFirstShownLastAtItsPlace) {
  BlankBoth(20, 4);
  shown.cursorVisible = true;
  want.cells[0][0] = U'A';
  EXPECT_EQ(Frame(Vt100()), "\x1b[?25l\x1b[1;1HA");

  want.cursorVisible = true;
  want.cursorColumn = 5;
  want.cursorRow = 4;
  EXPECT_TRUE(PictureDiffers(shown, want));
  // The cursor is placed before it is shown, so it never appears elsewhere.
  EXPECT_EQ(Frame(Vt100()), "\x1b[4;5H\x1b[?25h\x1b[0 q") << "its shape reset";
  want.cells[3][0] = U'>';
  // It stays visible here, so only its place is sent again, without the show sequence.
  EXPECT_EQ(Frame(Vt100()), "\x1b[4;1H>\x1b[4;5H") << "back to its place after writing";
}

// A window whose content is unknown gets every cell, blanks too.
TEST(PictureFrame, UnknownWindowGetsEveryCell) {
  ClearPicture(want, 3, 2);
  want.cells[1][1] = U'#';
  ForgetPicture(shown, 3, 2);
  // The hide sequence comes first because a forgotten window's cursor is taken for visible.
  EXPECT_EQ(Frame(Vt100()), "\x1b[?25l\x1b[1;1H   \x1b[2;1H # ");
}

TEST(PictureFrame, WholeRowsAsFarAsTheyFitTheRestNextTime) {
  BlankBoth(20, 3);
  for (int row = 0; row < 3; ++row) want.cells[row][0] = U'0' + row;
  // Each row takes 7 bytes, a 6-byte move and one digit, so 14 hold two rows and the third must
  // wait.
  std::string first = Frame(Vt100(), 96 + 14);  // the cursor's reserve and two rows
  EXPECT_EQ(first, "\x1b[1;1H0\x1b[2;1H1");
  EXPECT_TRUE(PictureDiffers(shown, want));
  EXPECT_EQ(Frame(Vt100()), "\x1b[3;1H2");
}

// A terminal that scrolls on writing the last cell never gets it.
TEST(PictureFrame, LastCellLeftAloneWhereTheTerminalWrapsAtOnce) {
  BlankBoth(4, 2);
  want.cells[1][2] = U'a';
  want.cells[1][3] = U'b';
  EXPECT_EQ(Frame(Vt100(true)), "\x1b[2;3Ha");
  // The skipped corner cell must not count as a difference, or the view would repaint without end.
  EXPECT_FALSE(PictureDiffers(shown, want));
  BlankBoth(4, 2);
  want.cells[1][3] = U'b';
  EXPECT_EQ(Frame(Vt100(false)), "\x1b[2;4Hb");
}

TEST(PictureFrame, SizeChangeForgetsTheWindow) {
  BlankBoth(3, 1);
  ClearPicture(want, 2, 1);
  // The narrower window is forgotten, so both its blanks are sent although neither picture holds
  // anything else.
  EXPECT_EQ(Frame(Vt100()), "\x1b[?25l\x1b[1;1H  ");
}

TEST(EncodeUtf8, OneToFourBytes) {
  struct Case {
    char32_t point;
    const char* bytes;
  } cases[] = {
      {U'A', "A"},   {0xE9, "\xc3\xa9"}, {0x2588, "\xe2\x96\x88"}, {0x1F600, "\xf0\x9f\x98\x80"},
      {0xD800, "?"}, {0x110000, "?"},
  };
  for (const Case& c : cases) {
    char out[4];
    // The encoder's returned length bounds the string, as four bytes leave no space for a
    // terminator.
    EXPECT_EQ(std::string(out, EncodeUtf8(c.point, out)), c.bytes);
  }
}

}  // namespace
