/*
 * Groups a block's codes into bars and draws one bar as a row of cells. The two functions share no
 * state: the caller finds the largest count among the bars and passes it to DrawBar.
 */
#include "scope/histogram.h"

namespace {

constexpr int kEighths = 8;
// U+2588 is the full block; U+2589 to U+258F are seven to one eighths.
constexpr char32_t kFullBlock = 0x2588;

}  // namespace

int HistogramBars(const CaptureStats& stats, HistogramBar* bars, int rows) {
  if (stats.readings == 0 || rows <= 0) return 0;
  int codes = stats.maxCode - stats.minCode + 1;
  // Both divisions round up. Codes 100 to 105 in four rows give two codes a bar and so three bars,
  // not four.
  int perBar = (codes + rows - 1) / rows;
  int count = (codes + perBar - 1) / perBar;
  for (int i = 0; i < count; ++i) {
    HistogramBar& bar = bars[count - 1 - i];
    bar.firstCode = stats.minCode + i * perBar;
    bar.lastCode = bar.firstCode + perBar - 1;
    if (bar.lastCode > stats.maxCode) bar.lastCode = stats.maxCode;
    bar.count = 0;
    for (int code = bar.firstCode; code <= bar.lastCode; ++code) bar.count += stats.histogram[code];
  }
  return count;
}

void DrawBar(uint64_t count, uint64_t largest, int width, Charset charset, char32_t* out) {
  for (int i = 0; i < width; ++i) out[i] = U' ';
  if (count == 0 || largest == 0 || width <= 0) return;
  if (charset == Charset::kAscii) {
    uint64_t cells = (count * width + largest / 2) / largest;
    if (cells == 0) cells = 1;
    for (uint64_t i = 0; i < cells; ++i) out[i] = U'#';
    return;
  }
  uint64_t eighths = (count * width * kEighths + largest / 2) / largest;
  if (eighths == 0) eighths = 1;
  uint64_t whole = eighths / kEighths;
  for (uint64_t i = 0; i < whole; ++i) out[i] = kFullBlock;
  int rest = static_cast<int>(eighths % kEighths);
  // Six eighths left over give 0x2588 + 2, which is U+258A.
  if (rest > 0) out[whole] = kFullBlock + (kEighths - rest);
}
