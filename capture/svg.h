// The one SVG writer of every picture (capture's plot, the
// characterisations' charts): elements styled by presentation attributes
// from one table of roles, never by CSS classes or a <style> sheet, so that
// ImageMagick, rsvg and browsers draw the same picture. Coordinates with
// one decimal; text escaped.
#pragma once

#include "capture/out_file.h"
#include "capture/text_line.h"

// What an element is, which decides how it looks.
enum class SvgRole {
  kFrame,      // a plotting area's border
  kGrid,       // a grid line
  kTickMark,   // a tick on an axis
  kBar,        // a histogram bar
  kBand,       // the readings' range over time
  kMean,       // the mean over time
  kMeanMark,   // the mean's line on a histogram
  kSigma1,     // ±1σ
  kSigma3,     // ±3σ
  kNormal,     // the normal curve
  kStrip,      // the digital input's strip
  kDigital,    // the digital input on
  kTimeout,    // a time-out's mark
  kLimitPass,  // a limit's line that passed
  kLimitFail,  // a limit's line that failed
  kPass,       // PASS
  kFail,       // FAIL
  kTitle,      // the picture's and a panel's title
  kHeading,    // a summary line
  kAxis,       // an axis name
  kTick,       // a tick's number, a small label
  kFooter,     // the footer
  kLegend,     // a legend's text
  kSeries,     // a chart's series as a line (its colour given)
  kErrorBar,   // a chart's error bar (its colour given)
  kLevel,      // a chart's level across a panel, such as a limit (its colour given)
};

// The presentation attributes that draw `role`: 'fill="#3b6ea8"'.
const char* SvgRoleAttributes(SvgRole role);

// The document's start: the XML declaration, the <svg> element `width` by
// `height` with the picture's font, and a white background.
void SvgBegin(OutFile& out, double width, double height);

// The document's end.
void SvgEnd(OutFile& out);

// Text at (x, y), `anchor` "start", "middle" or "end"; `text` escaped.
void SvgText(OutFile& out, SvgRole role, double x, double y, const char* anchor, const char* text);

// Text turned a quarter to the left about (x, y), as a vertical axis's name.
void SvgUpText(OutFile& out, SvgRole role, double x, double y, const char* text);

// A rectangle, its width at least 0.5; `opacity` below 1 lightens its fill.
void SvgRect(OutFile& out, SvgRole role, double x, double y, double width, double height,
             double opacity = 1);

// A line from (x1, y1) to (x2, y2); `colour` (null: none beyond the
// role's) for the roles of a chart's series, whose colours are their own.
void SvgLine(OutFile& out, SvgRole role, double x1, double y1, double x2, double y2,
             const char* colour = nullptr);

// A point of a chart's series: a filled circle of `colour`.
void SvgDot(OutFile& out, double x, double y, const char* colour);

// A path: SvgPathBegin, then each point ('M' to move, 'L' to draw), then
// SvgPathEnd (`close` joins the end to the start). `colour` as for SvgLine.
void SvgPathBegin(OutFile& out, SvgRole role, const char* colour = nullptr);
void SvgPathPoint(OutFile& out, char command, double x, double y);
void SvgPathEnd(OutFile& out, bool close);

// Text for an element: &, < and > escaped.
void AddSvgEscaped(TextLine& line, const char* text);
