// Lines padded and aligned in display cells, as a terminal shows them.
#include "capture/text_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(TextLine, CellsOfUtf8) {
  struct {
    const char* text;
    int cells;
  } cases[] = {
      {"mean=0+-1", 9},
      {"mean=0\xC2\xB1"
       "1",
       8},                  // ± is two bytes, one cell
      {"\xE4\xB8\x80", 2},  // a wide character
      {"e\xCC\x81", 1},     // e and a combining acute accent
      {"\xFF\xC2", 2},      // bytes that are no UTF-8: one cell each
      {"", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CellsOf(c.text, static_cast<int>(std::strlen(c.text))), c.cells) << c.text;
}

TEST(TextLine, PadsAndAlignsInCells) {
  for (const char* limit : {"mean=0+-1",
                            "mean=0\xC2\xB1"
                            "1"}) {
    TextLine line;
    Add(line, "limit ");
    Add(line, limit);
    PadTo(line, 20);
    Add(line, "|");
    int start = line.length;
    Add(line,
        "\xC2\xB1"
        "5");
    AlignRight(line, start, 30);
    std::string text(line.text, line.length);
    EXPECT_EQ(CellsOf(text.data(), static_cast<int>(text.find('|'))), 20) << text;
    EXPECT_EQ(CellsOf(line.text, line.length), 30) << text;
  }
}

}  // namespace
