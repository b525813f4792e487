/*
 * Draws bins of readings into a caller's grid of cells as a chart, a digital strip and a time
 * axis. Align gives all three the same columns, so one bin lines up through them. For the chart,
 * SpanOf turns a bin's codes into dot rows, and the braille or ASCII routine sets the cells and
 * then the colours. Nothing is kept between calls.
 */
#include "scope/chart.h"

#include "capture/stats.h"

namespace {

constexpr int kDotsPerCellRow = 4;
constexpr char32_t kBrailleBlank = 0x2800;
// The braille dots of each dot row, top first: the left column (span), the
// right column (mean).
constexpr char32_t kLeftDots[kDotsPerCellRow] = {0x01, 0x02, 0x04, 0x40};
constexpr char32_t kRightDots[kDotsPerCellRow] = {0x08, 0x10, 0x20, 0x80};

char32_t& Cell(const CellArea& area, int column, int row) {
  // The stride, not the area's own width, leads to the next row, because the area may be a part of
  // a wider grid.
  return area.cells[row * area.stride + column];
}

void Paint(const CellArea& area, int column, int row, uint8_t colour) {
  if (area.colours) area.colours[row * area.stride + column] = colour;
}

void Blank(const CellArea& area) {
  for (int row = 0; row < area.rows; ++row)
    for (int column = 0; column < area.columns; ++column) {
      Cell(area, column, row) = U' ';
      Paint(area, column, row, kColourDefault);
    }
}

// The first column a bin is drawn in and the first bin drawn.
void Align(int count, int columns, int& firstColumn, int& firstBin) {
  // Four bins in three columns drop bin 0 and start at column 0; two bins in three columns start
  // with bin 0 at column 1.
  firstBin = count > columns ? count - columns : 0;
  firstColumn = columns - (count - firstBin);
}

// Where one bin lands in the area. Rows grow downwards, so top comes from the highest code and
// bottom from the lowest.
struct Span {
  int top;  // dot rows, 0 at the top
  int bottom;
  int mean;
  bool topAtEnd;  // the highest reading is the converter's highest code
  bool bottomAtEnd;
};

Span SpanOf(const ChartBin& bin, const VerticalScale& scale, int rows, int dotsPerRow) {
  // The bin must hold at least one reading, or this divides by zero; DrawChart skips empty bins
  // before it gets here.
  double mean = static_cast<double>(bin.sumCodes) / bin.count;
  return Span{DotOfVolts(scale, VoltsOfCode(bin.maxCode), rows, dotsPerRow),
              DotOfVolts(scale, VoltsOfCode(bin.minCode), rows, dotsPerRow),
              DotOfVolts(scale, VoltsOfCode(mean), rows, dotsPerRow), bin.maxCode >= kCodes - 1,
              bin.minCode <= 0};
}

// The mean's cell in its colour, then a range end's in red.
void PaintEnds(const Span& span, const CellArea& area, int column, int dotsPerRow) {
  // Later paint replaces earlier, so the order ranks the colours: where the mean and a range end
  // share a cell, the cell ends up red. The band has to be painted before this call for the same
  // reason.
  Paint(area, column, span.mean / dotsPerRow, kMeanColour);
  if (span.topAtEnd) Paint(area, column, span.top / dotsPerRow, kRangeEndColour);
  if (span.bottomAtEnd) Paint(area, column, span.bottom / dotsPerRow, kRangeEndColour);
}

void DrawBrailleBin(const ChartBin& bin, const VerticalScale& scale, const CellArea& area,
                    int column) {
  Span span = SpanOf(bin, scale, area.rows, kDotsPerCellRow);
  // With four dots to a cell, dot row 5 is the second dot of cell row 1.
  for (int dot = span.top; dot <= span.bottom; ++dot) {
    char32_t& cell = Cell(area, column, dot / kDotsPerCellRow);
    // Braille patterns are dot bits added to 0x2800. Setting a bit in the blank's own code, 0x20,
    // would give another character, such as '!' for 0x21.
    if (cell == U' ') cell = kBrailleBlank;
    cell |= kLeftDots[dot % kDotsPerCellRow];
    Paint(area, column, dot / kDotsPerCellRow, kBandColour);
  }
  char32_t& cell = Cell(area, column, span.mean / kDotsPerCellRow);
  if (cell == U' ') cell = kBrailleBlank;
  // A flat bin on dot row 3 ends as 0x2800 with 0x40 and 0x80 set, U+28C0, the two bottom dots
  // side by side.
  cell |= kRightDots[span.mean % kDotsPerCellRow];
  PaintEnds(span, area, column, kDotsPerCellRow);
}

void DrawAsciiBin(const ChartBin& bin, const VerticalScale& scale, const CellArea& area,
                  int column) {
  Span span = SpanOf(bin, scale, area.rows, 1);
  for (int row = span.top; row <= span.bottom; ++row) {
    Cell(area, column, row) = U'|';
    Paint(area, column, row, kBandColour);
  }
  Cell(area, column, span.mean) = span.top == span.bottom ? U'-' : U'*';
  PaintEnds(span, area, column, 1);
}

}  // namespace

ChartBin EmptyBin() {
  // The lowest code starts at the top of the range and the highest at the bottom, so the first
  // reading sets both: after a single 65535 both are 65535.
  return ChartBin{0, 65535, 0, 0, 0, false, false};
}

void AddToBin(ChartBin& bin, int code, int digitalOn) {
  ++bin.count;
  if (code < bin.minCode) bin.minCode = code;
  if (code > bin.maxCode) bin.maxCode = code;
  bin.sumCodes += code;
  bin.digitalOn += digitalOn;
}

void DrawChart(const ChartBin* bins, int count, const VerticalScale& scale, Charset charset,
               const CellArea& area) {
  Blank(area);
  // Without a usable scale the area stays blank, already cleared of the previous picture.
  if (scale.step <= 0.0) return;
  int column, bin;
  Align(count, area.columns, column, bin);
  for (; bin < count; ++bin, ++column) {
    if (bins[bin].count == 0) continue;
    if (charset == Charset::kUtf8) {
      DrawBrailleBin(bins[bin], scale, area, column);
    } else {
      DrawAsciiBin(bins[bin], scale, area, column);
    }
  }
}

void DrawDigitalStrip(const ChartBin* bins, int count, Charset charset, const CellArea& area) {
  Blank(area);
  bool utf8 = charset == Charset::kUtf8;
  int column, bin;
  Align(count, area.columns, column, bin);
  for (; bin < count; ++bin, ++column) {
    const ChartBin& b = bins[bin];
    // An empty bin has digitalOn equal to count, 0 and 0, and would be drawn as fully on without
    // this skip.
    if (b.count == 0) continue;
    char32_t& cell = Cell(area, column, 0);
    if (b.digitalOn > 0) Paint(area, column, 0, kDigitalOnColour);
    if (b.digitalOn == b.count) {
      cell = utf8 ? U'\u2588' : U'#';  // full block
    } else if (b.digitalOn == 0) {
      cell = utf8 ? U'\u2581' : U'_';  // lower eighth
    } else {
      cell = utf8 ? U'\u2584' : U'+';  // lower half
    }
  }
}

// Only the cells are written here; the colours of the row stay as the caller left them.
void DrawTimeAxis(const ChartBin* bins, int count, Charset charset, const CellArea& area) {
  bool utf8 = charset == Charset::kUtf8;
  int last = area.columns - 1;
  for (int column = 0; column <= last; ++column) Cell(area, column, 0) = utf8 ? U'\u2500' : U'-';
  // The division rounds down: 80 columns have last = 79 and ticks at 0, 19, 39, 59 and 79.
  for (int quarter = 0; quarter <= 4; ++quarter)
    Cell(area, last * quarter / 4, 0) = utf8 ? U'\u252c' : U'+';
  int column, bin;
  Align(count, area.columns, column, bin);
  for (; bin < count; ++bin, ++column) {
    // Bins overwrite the ticks, and the marker comes second so that it wins over the break. Empty
    // bins are not skipped, so their flags show too.
    if (bins[bin].joined) Cell(area, column, 0) = utf8 ? U'\u2248' : U'~';
    if (bins[bin].marker) Cell(area, column, 0) = utf8 ? U'\u25b2' : U'^';
  }
}
