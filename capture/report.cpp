/*
 * Formats a run's results as text: for one input its figures, histogram and limit verdicts, and
 * for the run its timing or the point where it was interrupted. The figures come from
 * CaptureSummary and Timing, while the histogram is grouped here from the counts in CaptureStats.
 * Lines are built in a TextLine on the stack, lined up with PadTo and AlignRight and passed on by
 * EndLine, so nothing is kept between calls.
 */
#include "capture/report.h"

namespace {

// Text values start at this column, while the numbers of VoltsLine and BitsLine end ten columns
// further on. The 24 characters of "exact standard deviation" overrun it, but 0.000123 with its 8
// still ends at 33 and leaves one space.
constexpr int kLabelWidth = 23;
constexpr int kHistogramRows = 40;
constexpr int kBarWidth = 50;

// Does not itself empty the line, so a caller going on with the same TextLine sets its length to 0
// first.
void EndLine(OutFile& out, TextLine& line) {
  Add(line, "\n");
  Append(out, line);
}

// "label      -3.600123 V" and the note, the number ending in column 33.
void VoltsLine(OutFile& out, const char* label, double volts, const TextLine& codesNote) {
  TextLine line;
  Add(line, label);
  int start = line.length;
  AddFixed(line, volts, 6);
  AlignRight(line, start, kLabelWidth + 10);
  Add(line, " V");
  AddChars(line, codesNote.text, codesNote.length);
  EndLine(out, line);
}

void BitsLine(OutFile& out, const char* label, double value, const char* unit) {
  TextLine line;
  Add(line, label);
  int start = line.length;
  AddFixed(line, value, 1);
  AlignRight(line, start, kLabelWidth + 10);
  Add(line, unit);
  EndLine(out, line);
}

// "   (code 9175.3)", "   (1.15 codes)" and the like, in a line of its own.
const TextLine& CodesNote(TextLine& note, const char* before, double codes, int decimals,
                          const char* what) {
  note.length = 0;
  Add(note, "   (");
  Add(note, before);
  AddFixed(note, codes, decimals);
  // The number is formatted again on its own because the note already holds the text before it. A
  // lone "1" takes the singular, and an empty unit stays empty, as in "(code 1)".
  TextLine shown;
  AddFixed(shown, codes, decimals);
  // "(1 code)", "(2 codes)", "(1.00 codes)"
  Add(note, shown.length == 1 && shown.text[0] == '1' && what[0] ? " code" : what);
  Add(note, ")");
  return note;
}

void CountsLine(OutFile& out, const CaptureSummary& s, double seconds) {
  TextLine line;
  Add(line, "readings");
  PadTo(line, kLabelWidth);
  AddUnsigned(line, s.readings);
  Add(line, " in ");
  AddFixed(line, seconds, 3);
  Add(line, " s");
  if (seconds > 0.0) {
    Add(line, " (");
    // Time-outs count towards the rate, since they took up time too: 990 readings and 10 time-outs
    // in 2 s give 500 a second.
    AddFixed(line, static_cast<double>(s.readings + s.timeouts) / seconds, 0);
    Add(line, " a second)");
  }
  Add(line, ", time-outs ");
  AddUnsigned(line, s.timeouts);
  EndLine(out, line);
}

void HistogramRow(OutFile& out, int first, int last, uint64_t count, uint64_t largest) {
  TextLine line;
  int start = line.length;
  AddInt(line, first);
  AlignRight(line, start, 6);
  if (last != first) {
    Add(line, "-");
    AddInt(line, last);
  }
  PadTo(line, 13);
  start = line.length;
  AddFixed(line, VoltsOfCode(first), 6);
  AlignRight(line, start, 23);
  Add(line, " V");
  start = line.length;
  AddUnsigned(line, count);
  AlignRight(line, start, 37);
  Add(line, "  ");
  // The largest count must be above 0, as it divides. Against a largest of 400, 200 readings give
  // 25 marks, and 3 give 0.375, cut to 0, which the next line raises to 1 so that a rare code
  // still shows.
  int bar = static_cast<int>(static_cast<double>(count) * kBarWidth / static_cast<double>(largest));
  if (bar == 0 && count > 0) bar = 1;
  for (int i = 0; i < bar; ++i) Add(line, "#");
  EndLine(out, line);
}

// Codes from the lowest to the highest seen, grouped so that at most 40 rows show.
void WriteHistogram(OutFile& out, const CaptureStats& stats) {
  int span = stats.maxCode - stats.minCode + 1;
  // Rounded up to keep within the row limit: codes 100 to 140 span 41, so (41 + 39) / 40 gives 2 a
  // row and 21 rows.
  int perRow = (span + kHistogramRows - 1) / kHistogramRows;
  // The bars are scaled to the fullest row, so a first pass finds it before any row is written.
  uint64_t largest = 0;
  for (int first = stats.minCode; first <= stats.maxCode; first += perRow) {
    uint64_t sum = 0;
    for (int c = first; c < first + perRow && c <= stats.maxCode; ++c) sum += stats.histogram[c];
    if (sum > largest) largest = sum;
  }
  Append(out, "\nhistogram of the codes (code, volts, readings)\n");
  for (int first = stats.minCode; first <= stats.maxCode; first += perRow) {
    // The last group may be cut short: with codes 100 to 140, two a row, 140 stands alone and is
    // shown without a range.
    int last = first + perRow - 1 < stats.maxCode ? first + perRow - 1 : stats.maxCode;
    uint64_t sum = 0;
    for (int c = first; c <= last; ++c) sum += stats.histogram[c];
    HistogramRow(out, first, last, sum, largest);
  }
}

void AddMeasured(TextLine& line, const Limit& limit, const CaptureSummary& summary) {
  if (summary.readings == 0) {
    Add(line, "no readings");
    return;
  }
  double value = MeasuredValue(summary, limit.quantity);
  if (InVolts(limit.quantity)) {
    AddFixed(line, value, 6);
    Add(line, " V");
  } else {
    AddFixed(line, value, 1);
    Add(line, " bits");
  }
}

}  // namespace

void AddInputName(TextLine& line, const CaptureInput& input) {
  Add(line, "Model Q47 at ADC ");
  AddUnsigned(line, input.adc);
  Add(line, ": channel ");
  AddInt(line, input.channel);
  Add(line, ", sub-channel ");
  AddInt(line, input.subChannel);
  Add(line, ", averaging ");
  AddUnsigned(line, input.averaging);
}

void WriteSummary(OutFile& out, const CaptureInput& input, const CaptureStats& stats,
                  const CaptureSummary& s, double seconds) {
  TextLine line;
  AddInputName(line, input);
  EndLine(out, line);
  CountsLine(out, s, seconds);
  // Without readings the report ends after the name and the counts; the histogram needs a lowest
  // and a highest code.
  if (s.readings == 0) return;
  TextLine note;
  VoltsLine(out, "mean", s.mean, CodesNote(note, "code ", s.meanCode, 1, ""));
  VoltsLine(out, "standard deviation", s.stdDev, CodesNote(note, "", s.stdDevCodes, 2, " codes"));
  if (input.averaging > 1 && s.exactKnown) {  // of the sums, where the codes are floored
    VoltsLine(out, "exact mean", s.exactMean, CodesNote(note, "code ", s.exactMeanCode, 3, ""));
    VoltsLine(out, "exact standard deviation", s.exactStdDev,
              CodesNote(note, "", s.exactStdDevCodes, 3, " codes"));
  }
  VoltsLine(out, "minimum", s.minVolts, CodesNote(note, "code ", s.minCode, 0, ""));
  VoltsLine(out, "maximum", s.maxVolts, CodesNote(note, "code ", s.maxCode, 0, ""));
  VoltsLine(out, "peak to peak", s.peakToPeak, CodesNote(note, "", s.peakToPeakCodes, 0, " codes"));
  BitsLine(out, "block-rule resolution", s.effRes, " bits");
  BitsLine(out, "noise-free resolution", s.noiseFree, " bits");
  BitsLine(out, "digital input on", 100.0 * s.digitalOnShare, " % of the readings");
  WriteHistogram(out, stats);
}

// Returns how many of the limits covering this input failed; the others are neither printed nor
// counted.
int WriteLimits(OutFile& out, const Limit* limits, int count, const CaptureInput& input,
                bool nameInput, const CaptureSummary& summary) {
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    if (!LimitCovers(limits[i], input.channel, input.subChannel)) continue;
    bool pass = LimitPasses(limits[i], summary);
    if (!pass) ++failed;
    TextLine line;
    Add(line, "limit ");
    Add(line, limits[i].text);
    // A limit with a negative channel names no single input, so the line adds which one was
    // measured, such as (2/1) for channel 2, sub-channel 1.
    if (nameInput && limits[i].channel < 0) {
      Add(line, " (");
      AddInt(line, input.channel);
      Add(line, "/");
      AddInt(line, input.subChannel);
      Add(line, ")");
    }
    PadTo(line, 32);
    Add(line, " measured ");
    AddMeasured(line, limits[i], summary);
    PadTo(line, 60);
    Add(line, pass ? " PASS" : " FAIL");
    EndLine(out, line);
  }
  return failed;
}

void WriteTiming(OutFile& out, const Timing& timing, double rate) {
  TextLine line;
  Add(line, "rate reached");
  PadTo(line, kLabelWidth);
  AddFixed(line, RateReached(timing), 1);
  Add(line, " a second");
  if (rate > 0.0) {
    Add(line, " of ");
    AddFixed(line, rate, 1);
    Add(line, " asked");
  }
  EndLine(out, line);
  line.length = 0;
  Add(line, "spacing");
  PadTo(line, kLabelWidth);
  Add(line, "mean ");
  // Nanoseconds to microseconds, 2500 showing as 2.500. One start alone has no spacing, so 0 is
  // shown. The deviation below comes in seconds, hence its factor of 1e6.
  AddFixed(line, timing.starts > 1 ? timing.meanNs / 1000.0 : 0.0, 3);
  Add(line, " us, sd ");
  AddFixed(line, SpacingStdDev(timing) * 1e6, 3);
  Add(line, " us, largest ");
  AddFixed(line, static_cast<double>(timing.largestGapNs) / 1000.0, 3);
  Add(line, " us");
  EndLine(out, line);
  line.length = 0;
  Add(line, "missed deadlines");
  PadTo(line, kLabelWidth);
  AddUnsigned(line, timing.missed);
  EndLine(out, line);
  if (timing.longestReadingNs <= 0) return;  // no reading's end known
  line.length = 0;
  // A reading the machine interrupted stands out far beyond its conversions.
  Add(line, "longest reading");
  PadTo(line, kLabelWidth);
  AddFixed(line, static_cast<double>(timing.longestReadingNs) / 1000.0, 3);
  Add(line, " us from its start to its end");
  EndLine(out, line);
}

// The wording follows how the run was to end, a count taking precedence: "250 of 1000 readings",
// "250 readings, 2.500 of 10.000 s", or only the time run when neither was asked for.
void WriteInterrupted(OutFile& out, uint64_t taken, uint64_t readings, double seconds,
                      double asked) {
  TextLine line;
  Add(line, "interrupted after ");
  AddUnsigned(line, taken);
  if (readings) {
    Add(line, " of ");
    AddUnsigned(line, readings);
    Add(line, " readings");
  } else if (asked > 0.0) {
    Add(line, " readings, ");
    AddFixed(line, seconds, 3);
    Add(line, " of ");
    AddFixed(line, asked, 3);
    Add(line, " s");
  } else {
    Add(line, " readings, ");
    AddFixed(line, seconds, 3);
    Add(line, " s");
  }
  EndLine(out, line);
}
