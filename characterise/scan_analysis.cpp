// scan: the codes of the input being read, in order; a new input in the
// stream closes the row of the one before.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "capture/stats.h"
#include "characterise/analysis.h"
#include "characterise/append_f.h"
#include "characterise/chart.h"
#include "characterise/exact_code.h"
#include "characterise/settling.h"

namespace {

// The figures of one unbroken stretch of readings of an input. An input that comes back after
// another one gets a second row.
struct ScanRow {
  int channel;
  int subChannel;
  int averaging;
  // Stays 0 until CloseRow derives it from the stored codes.
  uint64_t timeouts;
  // Every completed reading of the input gave its exact mean: the figures
  // are of those, else of the floored codes.
  bool exact;
  InputScan figures;
};

// The state shared by the functions below: Start empties it, Add fills it, Finish closes the last
// row, and the table, JSON, plot and limits then only read the rows.
struct ScanRun {
  // The mean codes (MeanCodeOf) of the input being read and their times;
  // reserved before the first reading.
  std::vector<double> codes;
  // Runs parallel to `codes`: the same index is the same reading, so both are cleared and pushed
  // together.
  std::vector<double> seconds;
  ScanRow rows[kMaxInputs];
  int rowCount;
  // True while the last row still takes readings; its figures are made when this turns false.
  bool open;
};

ScanRun run;

// Turns the gathered codes into the last row's figures. Add calls it when the input changes and
// Finish at the end; without an open row it does nothing, so a repeated call is harmless.
void CloseRow() {
  if (!run.open) return;
  ScanRow& row = run.rows[run.rowCount - 1];
  // ScanFigures gets the mean of the input before as the level this one stepped from, so rows must
  // be closed in the order they were read. The first row has none and passes NAN.
  double previous = run.rowCount > 1 ? run.rows[run.rowCount - 2].figures.meanCode : NAN;
  if (run.rowCount > 1 && (run.rows[run.rowCount - 2].figures.readings == 0 ||
                           run.rows[run.rowCount - 2].figures.flags & kFlagMoving))
    previous = NAN;  // no level to have stepped from
  // One completed reading without an exact mean puts the whole row on floored codes, so the two
  // kinds are not mixed in one sigma. The time-out marks are left as they are.
  if (!row.exact)
    for (double& code : run.codes)
      if (code != kNoCode) code = FlooredCode(code);
  row.figures = ScanFigures(run.codes.data(), run.seconds.data(),
                            static_cast<int>(run.codes.size()), row.averaging, previous);
  // Time-outs were stored with the readings, so 100 stored codes with 97 counted readings give 3
  // time-outs.
  row.timeouts = run.codes.size() - static_cast<uint64_t>(row.figures.readings);
  // A row of time-outs alone still has `exact` true from Add; it is cleared here, which keeps the
  // exact rows a subset of those with readings, as CodeNote needs.
  row.exact = row.exact && row.figures.readings > 0;
  run.open = false;
}

void Start(const CharOptions& o, const InputList&) {
  run.codes.clear();
  // A board run reserves one input's readings up front, and the clear() calls in Add keep that
  // capacity for the next input. A file's length is not known here, so its vectors grow as they
  // are read.
  run.codes.reserve(o.from ? 0 : o.readings);
  run.seconds.clear();
  run.seconds.reserve(o.from ? 0 : o.readings);
  run.rowCount = 0;
  run.open = false;
}

// Appends the reading to the open row, or first closes that row and opens another when the channel
// or sub-channel differs. The row's averaging is that of its first reading.
void Add(const CharReading& r) {
  ScanRow* last = run.open ? &run.rows[run.rowCount - 1] : nullptr;
  if (!last || last->channel != r.channel || last->subChannel != r.subChannel) {
    CloseRow();
    // CloseRow has left no row open, so once the array is full each later reading ends here too,
    // whatever its input.
    if (run.rowCount == kMaxInputs) return;  // a file with more is cut here
    // `exact` starts true and each completed reading can only clear it.
    run.rows[run.rowCount++] = ScanRow{r.channel, r.subChannel, r.averaging, 0, true, {}};
    run.codes.clear();
    run.seconds.clear();
    run.open = true;
  }
  ScanRow& row = run.rows[run.rowCount - 1];
  if (r.code != kNoCode) row.exact = row.exact && GivesExactCode(r);
  // Time-outs are pushed as well, which keeps the readings' order and lets CloseRow count them.
  run.codes.push_back(MeanCodeOf(r));
  run.seconds.push_back(r.seconds);
}

// The last input has no successor in the stream to close its row.
void Finish(const RunRecord&) {
  CloseRow();
}

// Each word brings its own leading space, so any mix joins up and no flag gives an empty text. All
// four take 31 characters, within the 48 of Table's buffer.
void FlagsText(unsigned flags, char* text, size_t size) {
  std::snprintf(text, size, "%s%s%s%s", flags & kFlagMoving ? " moving" : "",
                flags & kFlagOpen ? " open" : "", flags & kFlagZero ? " 0V(short?)" : "",
                flags & kFlagClipped ? " clipped" : "");
}

// The most conversions any input took to settle.
int SettleConversions() {
  int most = 0;
  // A moving input is left out of the maximum; with no other input the result is 0.
  for (int i = 0; i < run.rowCount; ++i)
    if (!(run.rows[i].figures.flags & kFlagMoving))
      most = std::max(most, run.rows[i].figures.settleConversions);
  return most;
}

double MeanVolts(const ScanRow& r) {
  return VoltsOfCode(r.figures.meanCode);
}

// What the inputs' mean, sigma and settling were taken from, one line.
void CodeNote(OutFile& out) {
  int exact = 0, judged = 0;
  for (int i = 0; i < run.rowCount; ++i) {
    judged += run.rows[i].figures.readings > 0;
    exact += run.rows[i].exact;
  }
  // All exact or none exact lets one statement cover every input; 3 exact of 4 judged takes the
  // longer text. The first row is read here, so the caller must have at least one.
  if (exact == 0 || exact == judged)
    AppendCodeNote(out, "mean, sigma and settling", exact > 0, run.rows[0].averaging);
  else
    AppendF(out,
            "mean, sigma and settling: of the readings' exact means, the conversions' sum over "
            "the averaging, on %d of %d inputs (%s in the JSON); of the floored codes on the "
            "others\n",
            exact, judged, kExactKey);
}

void Table(OutFile& out) {
  AppendF(
      out,
      "input   mean V     sigma uV  sigma codes       p2p uV  nfp2p   first readings (codes off)  "
      "settled after  step kept        tau at most  flags\n");
  for (int i = 0; i < run.rowCount; ++i) {
    const ScanRow& r = run.rows[i];
    const InputScan& f = r.figures;
    char first[64] = "", kept[64] = "", tau[24] = "", flags[48];
    // Each pass appends at the current end of the text; a value that does not fit is cut, still
    // terminated.
    for (int k = 0; k < f.firstCount; ++k) {
      size_t at = std::strlen(first);
      std::snprintf(first + at, sizeof first - at, " %+.1f", f.first[k]);
      at = std::strlen(kept);
      // A share that is NaN adds nothing, so `kept` can show fewer values than `first`. A share of
      // 0.0123 prints as 1.23%.
      if (!std::isnan(f.residue[k]))
        std::snprintf(kept + at, sizeof kept - at, " %.3g%%", 100.0 * f.residue[k]);
    }
    if (f.timeConstantAtMost > 0)
      std::snprintf(tau, sizeof tau, "%.2f us", f.timeConstantAtMost * 1e6);
    FlagsText(f.flags, flags, sizeof flags);
    AppendF(out,
            "%d/%-2d %10.6f %11.2f %9.3f+-%-6.3f %7.1f %6.2f  %-27s %5d readings %-16s %-11s%s\n",
            r.channel, r.subChannel, MeanVolts(r), f.sigmaCodes * kVoltsPerCode * 1e6, f.sigmaCodes,
            f.sigmaSigmaCodes, f.peakToPeakCodes * kVoltsPerCode * 1e6, f.noiseFree, first,
            f.settleReadings, kept, tau, flags);
  }
  // The lines below read the first row, so an empty scan ends after the heading.
  if (run.rowCount == 0) return;
  AppendF(out,
          "step kept: each first reading's share of the step from the input before; 0V(short?): "
          "at 0 V with only the converter's noise, which a short and a true 0 V level both give\n");
  AppendF(
      out,
      "recommended --settle %d (the most conversions a settled input took after its switch%s)\n",
      SettleConversions(),
      run.rows[0].averaging > 1 ? "; above averaging 1 a bound: scan -a 1 counts conversions" : "");
  CodeNote(out);
}

void Json(nlohmann::json& doc) {
  nlohmann::json rows = nlohmann::json::array();
  for (int i = 0; i < run.rowCount; ++i) {
    const ScanRow& r = run.rows[i];
    const InputScan& f = r.figures;
    nlohmann::json first = nlohmann::json::array();
    for (int k = 0; k < f.firstCount; ++k) first.push_back(f.first[k]);
    nlohmann::json flags = nlohmann::json::array(), kept = nlohmann::json::array();
    if (f.flags & kFlagMoving) flags.push_back("moving");
    if (f.flags & kFlagOpen) flags.push_back("open");
    if (f.flags & kFlagZero) flags.push_back("zero_volts");
    if (f.flags & kFlagClipped) flags.push_back("clipped");
    // A share that is NaN becomes null instead of being dropped, so `step_kept` keeps one entry
    // for each of the first readings.
    for (int k = 0; k < f.firstCount; ++k)
      kept.push_back(std::isnan(f.residue[k]) ? nlohmann::json(nullptr)
                                              : nlohmann::json(f.residue[k]));
    rows.push_back({{"channel", r.channel},
                    {"sub_channel", r.subChannel},
                    {"averaging", r.averaging},
                    {kExactKey, r.exact},
                    {"readings", f.readings},
                    {"timeouts", r.timeouts},
                    {"mean_volts", MeanVolts(r)},
                    {"mean_code", f.meanCode},
                    {"sigma_volts", f.sigmaCodes * kVoltsPerCode},
                    {"sigma_codes", f.sigmaCodes},
                    {"sigma_sigma_codes", f.sigmaSigmaCodes},
                    {"peak_to_peak_volts", f.peakToPeakCodes * kVoltsPerCode},
                    {"peak_to_peak_codes", f.peakToPeakCodes},
                    {"noise_free_peak_to_peak_bits", f.noiseFree},
                    {"first_readings_codes_off", first},
                    {"settled_after_readings", f.settleReadings},
                    {"settle_conversions", f.settleConversions},
                    {"step_kept", kept},
                    {"step_kept_sigma", f.residueSigma},
                    {"time_constant_at_most_seconds",
                     f.timeConstantAtMost > 0 ? nlohmann::json(f.timeConstantAtMost) : nullptr},
                    {"flags", flags}});
  }
  doc["inputs"] = rows;
  doc["recommended_settle"] = SettleConversions();
}

// The 4 x 16 grid: one cell per input, its sigma in codes and its flags,
// red when flagged, empty when not scanned.
void Plot(OutFile& out, const char* footer) {
  constexpr double kCell = 54, kLeft = 110, kTop = 80;
  BeginChart(out, 420, "scan: every input's noise and settling");
  for (int s = 0; s < 16; ++s) {
    char label[8];
    std::snprintf(label, sizeof label, "%d", s);
    // The half cell centres the number over its column: sub-channel 0 lands at 110 + 27 = 137.
    ChartText(out, kLeft + kCell * (s + 0.5), kTop - 8, label, 12, "middle");
  }
  for (int c = 0; c < 4; ++c) {
    char label[16];
    std::snprintf(label, sizeof label, "channel %d", c);
    ChartText(out, kLeft - 8, kTop + kCell * (c + 0.6), label, 12, "end");
  }
  for (int i = 0; i < run.rowCount; ++i) {
    const ScanRow& r = run.rows[i];
    // The grid has four rows, so an input of a higher channel is left out of the picture, though
    // the table and the JSON still have it.
    if (r.channel > 3) continue;
    const InputScan& f = r.figures;
    // Input 2/5 has its top left corner at x = 110 + 54 * 5 = 380 and y = 80 + 54 * 2 = 188.
    double x = kLeft + kCell * r.subChannel, y = kTop + kCell * r.channel;
    AppendF(out,
            "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\" "
            "stroke=\"white\"/>\n",
            x, y, kCell, kCell, f.flags ? "#f4b6b6" : "#cfe3f7");
    char text[40];
    // From 100 codes up the decimals are dropped, to keep the number narrow in its cell.
    std::snprintf(text, sizeof text, f.sigmaCodes < 100 ? "%.2f" : "%.0f", f.sigmaCodes);
    ChartText(out, x + kCell / 2, y + 22, text, 12, "middle");
    std::snprintf(text, sizeof text, "%s%s%s%s", f.flags & kFlagMoving ? "M" : "",
                  f.flags & kFlagOpen ? "O" : "", f.flags & kFlagZero ? "Z" : "",
                  f.flags & kFlagClipped ? "C" : "");
    ChartText(out, x + kCell / 2, y + 40, text, 12, "middle");
  }
  ChartText(out, kLeft, kTop + 4 * kCell + 30,
            "sub-channels across; in each cell sigma in codes, and M moving, O open, Z at 0 V (a "
            "short?), C clipped",
            12, "start");
  EndChart(out, 420, footer);
}

// The figure a limit names, in volts for mean, sigma and p2p. Any name besides the four tested
// gives the readings taken to settle.
double FigureOf(const ScanRow& r, const char* name) {
  std::string n = name;
  if (n == "mean") return MeanVolts(r);
  if (n == "sigma") return r.figures.sigmaCodes * kVoltsPerCode;
  if (n == "p2p") return r.figures.peakToPeakCodes * kVoltsPerCode;
  if (n == "nfres") return r.figures.noiseFree;
  return r.figures.settleReadings;
}

// Judges the limit once on each row it covers. Rows without a completed reading are passed over,
// having no figures to judge, and EndLimit runs once after the rows even when none was judged.
void JudgeLimit(Verdicts& v, const FigureLimit& limit) {
  for (int i = 0; i < run.rowCount; ++i) {
    const ScanRow& r = run.rows[i];
    if (!LimitCovers(limit, r.channel, r.subChannel) || r.figures.readings == 0) continue;
    if (limit.scopeA >= 0 && limit.scopeB < 0) continue;  // an input is channel/sub-channel
    char row[32];
    std::snprintf(row, sizeof row, "input %d/%d", r.channel, r.subChannel);
    Judge(v, limit, row, FigureOf(r, limit.name));
  }
  EndLimit(v, limit);
}

}  // namespace

// Filled by position, so the order here must follow the members of Analysis.
const Analysis kScanAnalysis = {Start,      Add,     Finish,  Table, Json, Plot,
                                JudgeLimit, nullptr, nullptr, true,  true};
