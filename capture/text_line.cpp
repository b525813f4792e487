/*
 * Appends text and numbers to a fixed buffer and lines columns up by display cells. Each writer
 * starts at the line's length and advances it, and the bytes have no terminating zero until
 * CString adds one. Text that does not fit is cut, whereas a number is dropped whole. PadTo and
 * AlignRight measure with CellsOf, so multi-byte characters do not shift a column.
 */
#include "capture/text_line.h"

#include <locale.h>
#include <wchar.h>

#include <charconv>
#include <cstring>
#include <cwchar>

namespace {

constexpr int kCapacity = static_cast<int>(sizeof(TextLine::text));

char* End(TextLine& line) {
  return line.text + kCapacity;
}

void Took(TextLine& line, std::to_chars_result result) {
  // On failure std::to_chars may leave stray bytes in the buffer; leaving the length alone keeps
  // them out of the line.
  if (result.ec == std::errc()) line.length = static_cast<int>(result.ptr - line.text);
}

}  // namespace

void AddChars(TextLine& line, const char* text, int count) {
  // The cut counts bytes, so it can fall inside a UTF-8 character.
  if (count > kCapacity - line.length) count = kCapacity - line.length;
  std::memcpy(line.text + line.length, text, static_cast<size_t>(count));
  line.length += count;
}

void Add(TextLine& line, const char* text) {
  AddChars(line, text, static_cast<int>(std::strlen(text)));
}

void AddUnsigned(TextLine& line, uint64_t value) {
  Took(line, std::to_chars(line.text + line.length, End(line), value));
}

void AddInt(TextLine& line, int64_t value) {
  Took(line, std::to_chars(line.text + line.length, End(line), value));
}

void AddFixed(TextLine& line, double value, int decimals) {
  int start = line.length;
  Took(line, std::to_chars(line.text + line.length, End(line), value, std::chars_format::fixed,
                           decimals));
  // A value that rounds to zero is "0.000000", never "-0.000000".
  if (line.length == start || line.text[start] != '-') return;
  // Any other character keeps the sign. With one decimal, -0.04 becomes "-0.0" and loses it, while
  // -0.06 becomes "-0.1" and returns here.
  for (int i = start + 1; i < line.length; ++i)
    if (line.text[i] != '0' && line.text[i] != '.') return;
  std::memmove(line.text + start, line.text + start + 1,
               static_cast<size_t>(line.length - start - 1));
  --line.length;
}

void AddShortest(TextLine& line, double value) {
  Took(line, std::to_chars(line.text + line.length, End(line), value));
}

int CellsOf(const char* text, int count) {
  // Widths as a UTF-8 terminal shows them, whatever the process's locale.
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  int cells = 0;
  if (!utf8) {  // one cell a character
    // Continuation bytes have the form 10xxxxxx and are not counted.
    for (int at = 0; at < count; ++at) cells += (text[at] & 0xC0) != 0x80;
    return cells;
  }
  // Changes the locale of this thread only. It is restored after the loop, so the loop must not
  // return early.
  locale_t before = uselocale(utf8);
  mbstate_t state{};
  for (int at = 0; at < count;) {
    wchar_t c;
    size_t n = std::mbrtowc(&c, text + at, static_cast<size_t>(count - at), &state);
    // mbrtowc reports an invalid or incomplete sequence as a huge size_t, which the second test
    // catches. The state is then reset, so decoding restarts at the next byte.
    if (n == 0 || n > static_cast<size_t>(count - at)) {  // a NUL or a byte that is no UTF-8
      state = mbstate_t{};
      ++cells;
      ++at;
      continue;
    }
    int width = wcwidth(c);
    // wcwidth gives -1 for a control character, counted as one cell.
    cells += width < 0 ? 1 : width;
    at += static_cast<int>(n);
  }
  uselocale(before);
  return cells;
}

void PadTo(TextLine& line, int column) {
  int cells = CellsOf(line.text, line.length);
  while (cells < column && line.length < kCapacity) {
    line.text[line.length++] = ' ';
    ++cells;
  }
}

void AlignRight(TextLine& line, int start, int column) {
  int width = line.length - start;
  // The shift is in cells but also serves as a byte count, since each blank is one of both. A line
  // of 22 cells aligned to 30 gets 8 blanks at `start`.
  int shift = column - CellsOf(line.text, line.length);
  if (shift > kCapacity - line.length) shift = kCapacity - line.length;
  if (shift <= 0) return;
  std::memmove(line.text + start + shift, line.text + start, static_cast<size_t>(width));
  std::memset(line.text + start, ' ', static_cast<size_t>(shift));
  line.length += shift;
}

const char* CString(TextLine& line) {
  if (line.length == kCapacity) --line.length;
  line.text[line.length] = '\0';
  return line.text;
}
