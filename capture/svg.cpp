/*
 * Writes SVG elements as text into an OutFile, each function building its markup in a TextLine on
 * the stack and appending it. An element's look comes from a table indexed by SvgRole, to which a
 * series can add its own stroke colour. Nothing is remembered between calls, so the caller keeps
 * the order: SvgBegin first, SvgEnd last, and a path's points directly between its begin and end.
 * Text content is escaped, while anchors and colours go into their attributes as given.
 */
#include "capture/svg.h"

namespace {

// Each role's presentation attributes, in SvgRole's order.
constexpr const char* kRoleAttributes[] = {
    "fill=\"none\" stroke=\"#888\"",                // kFrame
    "stroke=\"#e4e4e4\"",                           // kGrid
    "stroke=\"#888\"",                              // kTickMark
    "fill=\"#3b6ea8\"",                             // kBar
    "fill=\"#9bb8d8\" stroke=\"none\"",             // kBand
    "fill=\"none\" stroke=\"#1d3d63\"",             // kMean
    "stroke=\"#000\" stroke-width=\"1.5\"",         // kMeanMark
    "stroke=\"#d35400\" stroke-dasharray=\"6 3\"",  // kSigma1
    "stroke=\"#d35400\" stroke-dasharray=\"2 3\"",  // kSigma3
    "fill=\"none\" stroke=\"#c0392b\"",             // kNormal
    "fill=\"none\" stroke=\"#ccc\"",                // kStrip
    "fill=\"#27ae60\"",                             // kDigital
    "stroke=\"#c0392b\" stroke-width=\"2\"",        // kTimeout
    "stroke=\"#27ae60\" stroke-dasharray=\"8 4\"",  // kLimitPass
    "stroke=\"#c0392b\" stroke-dasharray=\"8 4\"",  // kLimitFail
    "fill=\"#1e8449\" font-weight=\"bold\"",        // kPass
    "fill=\"#c0392b\" font-weight=\"bold\"",        // kFail
    "fill=\"#000\" font-weight=\"bold\"",           // kTitle
    "fill=\"#000\" font-size=\"13\"",               // kHeading
    "fill=\"#444\"",                                // kAxis
    "fill=\"#444\" font-size=\"11\"",               // kTick
    "fill=\"#666\" font-size=\"11\"",               // kFooter
    "fill=\"#000\"",                                // kLegend
    "fill=\"none\" stroke-width=\"1.5\"",           // kSeries
    "stroke-width=\"1\"",                           // kErrorBar
    "stroke-dasharray=\"6 4\"",                     // kLevel
};
// This checks the number of rows only. kLevel has to stay the last role, and a row out of order
// still compiles but gives roles each other's look.
static_assert(sizeof kRoleAttributes / sizeof kRoleAttributes[0] ==
                  static_cast<int>(SvgRole::kLevel) + 1,
              "one set of attributes a role");

void AddRole(TextLine& line, SvgRole role) {
  Add(line, " ");
  Add(line, SvgRoleAttributes(role));
}

// The role's look, with a series' own colour where one is given.
void AddLook(TextLine& line, SvgRole role, const char* colour) {
  // A colour adds a second stroke attribute if the role already has one, which XML forbids.
  // kSeries, kErrorBar and kLevel have none for this reason and are the roles to pair with a
  // colour.
  AddRole(line, role);
  if (!colour) return;
  Add(line, " stroke=\"");
  Add(line, colour);
  Add(line, "\"");
}

// The leading space separates the attribute from what precedes it: "x" with 12.34 adds '
// x="12.3"'.
void Attr(TextLine& line, const char* name, double value) {
  Add(line, " ");
  Add(line, name);
  Add(line, "=\"");
  AddFixed(line, value, 1);
  Add(line, "\"");
}

void AppendEscaped(OutFile& out, const char* text) {
  TextLine line;
  for (; *text; ++text) {
    // One character grows to at most five bytes, as "&amp;" does, so flushing once fewer than
    // eight bytes are left keeps any escape from being cut. Text of any length passes through this
    // one buffer.
    if (line.length > static_cast<int>(sizeof line.text) - 8) {
      Append(out, line);
      line.length = 0;
    }
    // Bytes of a multi-byte UTF-8 character pass one by one unchanged, and a flush between them
    // does no harm, as they meet again in the output.
    const char one[2] = {*text, '\0'};
    AddSvgEscaped(line, one);
  }
  Append(out, line);
}

}  // namespace

const char* SvgRoleAttributes(SvgRole role) {
  return kRoleAttributes[static_cast<int>(role)];
}

void AddSvgEscaped(TextLine& line, const char* text) {
  for (; *text; ++text) {
    // Quotes stay as they are, so the result suits element content, not an attribute's value. What
    // exceeds the line is dropped; longer text has to be flushed in pieces, as AppendEscaped does.
    if (*text == '&')
      Add(line, "&amp;");
    else if (*text == '<')
      Add(line, "&lt;");
    else if (*text == '>')
      Add(line, "&gt;");
    else
      AddChars(line, text, 1);
  }
}

void SvgBegin(OutFile& out, double width, double height) {
  TextLine line;
  // The whole opening shares one 256-byte TextLine, so adding much to it needs an Append partway.
  Add(line,
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"");
  Attr(line, "width", width);
  Attr(line, "height", height);
  Add(line, " viewBox=\"0 0 ");
  // The viewBox has the picture's own size, so one unit is one pixel: 800 by 400 gives "0 0 800
  // 400". It is written without decimals, so whole sizes keep the two equal.
  AddFixed(line, width, 0);
  Add(line, " ");
  AddFixed(line, height, 0);
  Add(line, "\" font-family=\"sans-serif\" font-size=\"12\">\n<rect");
  Attr(line, "width", width);
  Attr(line, "height", height);
  Add(line, " fill=\"white\"/>\n");
  Append(out, line);
}

void SvgEnd(OutFile& out) {
  Append(out, "</svg>\n");
}

void SvgText(OutFile& out, SvgRole role, double x, double y, const char* anchor, const char* text) {
  TextLine line;
  Add(line, "<text");
  AddRole(line, role);
  Attr(line, "x", x);
  Attr(line, "y", y);
  Add(line, " text-anchor=\"");
  Add(line, anchor);
  Add(line, "\">");
  // The tag goes out before the text, which may be longer than a TextLine.
  Append(out, line);
  AppendEscaped(out, text);
  Append(out, "</text>\n");
}

void SvgUpText(OutFile& out, SvgRole role, double x, double y, const char* text) {
  TextLine line;
  Add(line, "<text");
  AddRole(line, role);
  // The origin moves to (x, y) before the turn, so the text needs no x or y of its own and is
  // centred on that point, reading upwards.
  Add(line, " text-anchor=\"middle\" transform=\"translate(");
  AddFixed(line, x, 1);
  Add(line, ",");
  AddFixed(line, y, 1);
  Add(line, ") rotate(-90)\">");
  Append(out, line);
  AppendEscaped(out, text);
  Append(out, "</text>\n");
}

void SvgRect(OutFile& out, SvgRole role, double x, double y, double width, double height,
             double opacity) {
  TextLine line;
  Add(line, "<rect");
  AddRole(line, role);
  Attr(line, "x", x);
  Attr(line, "y", y);
  // A bar 0.2 wide is drawn 0.5 wide and so does not vanish. A negative height, which SVG does not
  // allow, becomes 0.
  Attr(line, "width", width > 0.5 ? width : 0.5);
  Attr(line, "height", height > 0 ? height : 0);
  if (opacity < 1) {
    Add(line, " fill-opacity=\"");
    AddFixed(line, opacity, 2);
    Add(line, "\"");
  }
  Add(line, "/>\n");
  Append(out, line);
}

void SvgLine(OutFile& out, SvgRole role, double x1, double y1, double x2, double y2,
             const char* colour) {
  TextLine line;
  Add(line, "<line");
  // SVG's default stroke is none, so a line whose role has no stroke shows only when a colour is
  // given.
  AddLook(line, role, colour);
  Attr(line, "x1", x1);
  Attr(line, "y1", y1);
  Attr(line, "x2", x2);
  Attr(line, "y2", y2);
  Add(line, "/>\n");
  Append(out, line);
}

void SvgDot(OutFile& out, double x, double y, const char* colour) {
  TextLine line;
  Add(line, "<circle");
  Attr(line, "cx", x);
  Attr(line, "cy", y);
  Add(line, " r=\"3.5\" fill=\"");
  // The colour is required here: there is no role to fall back on, and Add takes its length.
  Add(line, colour);
  Add(line, "\"/>\n");
  Append(out, line);
}

void SvgPathBegin(OutFile& out, SvgRole role, const char* colour) {
  TextLine line;
  Add(line, "<path");
  AddLook(line, role, colour);
  // The attribute's quote stays open, so only SvgPathPoint may write to the file until SvgPathEnd
  // closes it.
  Add(line, " d=\"");
  Append(out, line);
}

void SvgPathPoint(OutFile& out, char command, double x, double y) {
  TextLine line;
  // Each point is appended at once, so a path's length is not bound by a TextLine. The first
  // command has to be 'M'; 'L' with 10 and 20.5 then adds "L10.0,20.5 ".
  AddChars(line, &command, 1);
  AddFixed(line, x, 1);
  Add(line, ",");
  AddFixed(line, y, 1);
  Add(line, " ");
  Append(out, line);
}

void SvgPathEnd(OutFile& out, bool close) {
  Append(out, close ? "Z\"/>\n" : "\"/>\n");
}
