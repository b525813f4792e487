// The frame engine on a small framebuffer of code points with colours: the
// exact bytes of each case, from a terminal known to show blanks in the
// default colour, its cursor hidden and not placed. The console's 80x24
// model is tabled in frame_test.cpp.
#include "console/frame_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr int kColumns = 6;
constexpr int kRows = 3;
constexpr uint8_t kRed = 1, kGreen = 2;

struct Grid {
  char32_t points[kRows][kColumns];
  uint8_t colours[kRows][kColumns];
};

void Blank(Grid& g) {
  for (auto& row : g.points)
    for (char32_t& p : row) p = U' ';
  std::memset(g.colours, 0, sizeof g.colours);
}

Capabilities Terminal(bool colours, bool wrapsAtOnce = false) {
  Capabilities caps{};
  std::strcpy(caps.hideCursor, "\x1b[?25l");
  std::strcpy(caps.showCursor, "\x1b[?25h");
  caps.wrapsAtOnce = wrapsAtOnce;
  if (!colours) return caps;
  caps.hasColour = true;
  std::strcpy(caps.colour[0], "\x1b[39;49m");
  for (int c = 1; c < kCellColours; ++c)
    std::snprintf(caps.colour[c], kCapabilityLength, "\x1b[3%dm", c);
  return caps;
}

struct Window {
  Grid shown, want;
  FrameCursor shownCursor{false, 0, 0};
  FrameCursor wantCursor{false, 0, 0};
  int nextRow = 0;

  Window() {
    Blank(shown);
    Blank(want);
  }
  std::string Frame(const Capabilities& caps, std::size_t room = 4096, std::size_t budget = 4096) {
    CellGrid w{kColumns, kRows, kColumns, nullptr, &want.points[0][0], &want.colours[0][0]};
    ShownGrid s{kColumns, kRows, kColumns, nullptr, &shown.points[0][0], &shown.colours[0][0]};
    char out[4096];
    return std::string(out,
                       NewFrame(s, shownCursor, w, wantCursor, caps, out, room, budget, nextRow));
  }
};

struct ColourCase {
  const char* what;
  bool terminalHasColours;
  void (*arrange)(Window&);
  const char* bytes;
};

const ColourCase kColourCases[] = {
    {"a red cell, the default after it", true,
     [](Window& r) {
       r.want.points[0][1] = U'x';
       r.want.colours[0][1] = kRed;
     },
     "\x1b[1;2H\x1b[31mx\x1b[39;49m"},
    {"one colour for a run of cells, the next colour where it changes", true,
     [](Window& r) {
       r.want.points[1][0] = r.want.points[1][1] = r.want.points[1][2] = U'#';
       r.want.colours[1][0] = r.want.colours[1][1] = kRed;
       r.want.colours[1][2] = kGreen;
     },
     "\x1b[2;1H\x1b[31m##\x1b[32m#\x1b[39;49m"},
    {"a colour's change alone redraws the cell", true,
     [](Window& r) {
       r.shown.points[2][0] = r.want.points[2][0] = U'o';
       r.want.colours[2][0] = kGreen;
     },
     "\x1b[3;1H\x1b[32mo\x1b[39;49m"},
    {"the default between coloured cells of one stretch", true,
     [](Window& r) {
       r.want.points[0][0] = r.want.points[0][2] = U'*';
       r.want.colours[0][0] = r.want.colours[0][2] = kRed;
     },
     "\x1b[1;1H\x1b[31m*\x1b[39;49m \x1b[31m*\x1b[39;49m"},
    {"no colour sequences where the terminal has none", false,
     [](Window& r) {
       r.want.points[0][1] = U'x';
       r.want.colours[0][1] = kRed;
     },
     "\x1b[1;2Hx"},
    {"a colour's change alone sends nothing where the terminal has none", false,
     [](Window& r) {
       r.shown.points[2][0] = r.want.points[2][0] = U'o';
       r.want.colours[2][0] = kGreen;
     },
     ""},
};

TEST(FrameEngineColour, SendsExactlyTheBytes) {
  for (const ColourCase& c : kColourCases) {
    Window window;
    c.arrange(window);
    Capabilities caps = Terminal(c.terminalHasColours);
    EXPECT_EQ(window.Frame(caps), c.bytes) << c.what;
    EXPECT_EQ(window.Frame(caps), "") << c.what << ": nothing more to send";
  }
}

// The rules the console's frames have, on a framebuffer of another size:
// no move where the cursor stands, the wrap waiting past the last column
// (or not known on a terminal without the deferred wrap), the last cell
// left alone where writing it would scroll, the cursor shown with its
// shape reset.
TEST(FrameEngineRules, SharedWithTheConsolesFrames) {
  struct Case {
    const char* what;
    bool wrapsAtOnce;
    void (*arrange)(Window&);
    const char* bytes;
  } cases[] = {
      {"no move where the cursor stands", false,
       [](Window& r) {
         r.shownCursor = FrameCursor{false, 3, 2};
         r.want.points[1][2] = U'z';
       },
       "z"},
      {"the next row after the last column needs a move", false,
       [](Window& r) {
         r.want.points[0][5] = U'a';
         r.want.points[1][0] = U'b';
       },
       "\x1b[1;6Ha\x1b[2;1Hb"},
      {"the last cell left alone where the terminal wraps at once", true,
       [](Window& r) {
         r.want.points[2][4] = U'p';
         r.want.points[2][5] = U'q';
       },
       "\x1b[3;5Hp"},
      {"the cursor moved after writing, shown, its shape reset", false,
       [](Window& r) {
         r.want.points[0][0] = U'>';
         r.wantCursor = FrameCursor{true, 4, 3};
       },
       "\x1b[1;1H>\x1b[3;4H\x1b[?25h\x1b[0 q"},
      {"the cursor past the last column by writing the last cell again", false,
       [](Window& r) {
         r.shown.points[0][5] = r.want.points[0][5] = U'e';
         r.wantCursor = FrameCursor{true, kColumns + 1, 1};
       },
       "\x1b[1;6He\x1b[?25h\x1b[0 q"},
  };
  for (const Case& c : cases) {
    Window window;
    c.arrange(window);
    Capabilities caps = Terminal(false, c.wrapsAtOnce);
    EXPECT_EQ(window.Frame(caps), c.bytes) << c.what;
    EXPECT_EQ(window.Frame(caps), "") << c.what << ": nothing more to send";
  }
}

// A row that does not fit waits whole for the next frame, and the frame
// sent still leaves the terminal in its default colour.
TEST(FrameEngineRoom, WholeRowsInTheirColoursTheRestNextTime) {
  Window window;
  for (int row = 0; row < kRows; ++row) {
    window.want.points[row][0] = U'0' + row;
    window.want.colours[row][0] = kRed;
  }
  Capabilities caps = Terminal(true);
  const std::string row1 = "\x1b[1;1H\x1b[31m0\x1b[39;49m";
  EXPECT_EQ(window.Frame(caps, 96 + 2 * row1.size() - 1), row1);
  EXPECT_EQ(window.Frame(caps), "\x1b[2;1H\x1b[31m1\x1b[39;49m\x1b[3;1H\x1b[31m2\x1b[39;49m");
}

// Within a budget smaller than the room, rows go as far as they fit it:
// the first small change whatever the budget, and one row more in turn (a
// frame is never empty while the room holds it, and the turn moves on).
TEST(FrameEngineRoom, RowsWithinTheBudgetTheFirstWhateverItIs) {
  Window window;
  for (int row = 0; row < kRows; ++row) window.want.points[row][1] = U'a' + row;
  Capabilities caps = Terminal(false);
  EXPECT_EQ(window.Frame(caps, 4096, 0), "\x1b[1;2Ha\x1b[2;2Hb");
  EXPECT_EQ(window.Frame(caps, 4096, 0), "\x1b[3;2Hc");
  EXPECT_EQ(window.Frame(caps, 4096, 0), "");
}

// A frame cut short takes the small changes first, wherever they stand,
// then the large ones from where the last such frame stopped: a row that
// changes in every frame never keeps the others waiting.
TEST(FrameEngineRoom, SmallChangesFirstThenTheRestInTurn) {
  constexpr int kWide = 40, kTall = 4;
  static char32_t shown[kTall][kWide], want[kTall][kWide];
  for (int row = 0; row < kTall; ++row) {
    for (int column = 0; column < kWide; ++column) {
      shown[row][column] = U' ';
      want[row][column] = row < 3 ? U'\u28ff' : U' ';  // three rows of 120 bytes each
    }
  }
  want[3][0] = U'x';
  auto big = [](int row, const char* cell) {
    std::string bytes = "\x1b[" + std::to_string(row) + ";1H";
    for (int i = 0; i < kWide; ++i) bytes += cell;
    return bytes;
  };
  Capabilities caps = Terminal(false);
  FrameCursor cursor{false, 0, 0}, none{false, 0, 0};
  int nextRow = 0;
  auto frame = [&] {
    CellGrid w{kWide, kTall, kWide, nullptr, &want[0][0], nullptr};
    ShownGrid h{kWide, kTall, kWide, nullptr, &shown[0][0], nullptr};
    char out[4096];
    std::size_t budget = 96 + 7 + 126;  // the small row and one large
    return std::string(out, NewFrame(h, cursor, w, none, caps, out, sizeof out, budget, nextRow));
  };
  EXPECT_EQ(frame(), "\x1b[4;1Hx" + big(1, "\xe2\xa3\xbf"));
  for (int column = 0; column < kWide; ++column) want[0][column] = U'\u2801';  // row 1 again
  EXPECT_EQ(frame(), big(2, "\xe2\xa3\xbf")) << "the row that changed again waits its turn";
  EXPECT_EQ(frame(), big(3, "\xe2\xa3\xbf"));
  EXPECT_EQ(frame(), big(1, "\xe2\xa0\x81"));
  EXPECT_EQ(frame(), "");
}

}  // namespace
