// One line of text built in place, numbers written with std::to_chars. A
// line never grows past its buffer: what does not fit is left out.
#pragma once

#include <cstdint>

struct TextLine {
  char text[256];
  int length = 0;
};

void Add(TextLine& line, const char* text);
void AddChars(TextLine& line, const char* text, int count);
void AddUnsigned(TextLine& line, uint64_t value);
void AddInt(TextLine& line, int64_t value);
// `value` with exactly `decimals` decimals, as "%.*f" would write it, but
// without the sign of a value that rounds to zero.
void AddFixed(TextLine& line, double value, int decimals);
// `value` in the fewest digits that read back as the same double.
void AddShortest(TextLine& line, double value);
// The display cells `count` bytes of UTF-8 take on a terminal: one for "±",
// two for a wide character, none for a combining one, one for a byte that
// is no UTF-8.
int CellsOf(const char* text, int count);
// Blanks up to `column` (0-based, in display cells); nothing when the line
// is already there.
void PadTo(TextLine& line, int column);
// The line as a C string; its last character gives way to the terminating
// zero when the line is full.
const char* CString(TextLine& line);
// The text added since `start` moved right so that it ends at `column`
// (in display cells).
void AlignRight(TextLine& line, int start, int column);
