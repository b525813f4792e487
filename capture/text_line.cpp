#include "capture/text_line.h"

#include <charconv>
#include <cstring>

namespace {

constexpr int kCapacity = static_cast<int>(sizeof(TextLine::text));

char* End(TextLine& line) {
  return line.text + kCapacity;
}

void Took(TextLine& line, std::to_chars_result result) {
  if (result.ec == std::errc()) line.length = static_cast<int>(result.ptr - line.text);
}

}  // namespace

void AddChars(TextLine& line, const char* text, int count) {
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
  for (int i = start + 1; i < line.length; ++i)
    if (line.text[i] != '0' && line.text[i] != '.') return;
  std::memmove(line.text + start, line.text + start + 1,
               static_cast<size_t>(line.length - start - 1));
  --line.length;
}

void AddShortest(TextLine& line, double value) {
  Took(line, std::to_chars(line.text + line.length, End(line), value));
}

void PadTo(TextLine& line, int column) {
  if (column > kCapacity) column = kCapacity;
  while (line.length < column) line.text[line.length++] = ' ';
}

void AlignRight(TextLine& line, int start, int column) {
  int width = line.length - start;
  if (column > kCapacity) column = kCapacity;
  int shift = column - line.length;
  if (shift <= 0) return;
  std::memmove(line.text + start + shift, line.text + start, static_cast<size_t>(width));
  std::memset(line.text + start, ' ', static_cast<size_t>(shift));
  line.length = column;
}

const char* CString(TextLine& line) {
  if (line.length == kCapacity) --line.length;
  line.text[line.length] = '\0';
  return line.text;
}
