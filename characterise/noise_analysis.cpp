// noise: one histogram per averaging, in the order the readings come; a new
// averaging in the stream starts a new row.
#include <cmath>
#include <cstdio>
#include <string>

#include "characterise/analysis.h"
#include "characterise/append_f.h"
#include "characterise/chart.h"
#include "characterise/exact_code.h"
#include "characterise/noise.h"

namespace {

// One unbroken stretch of readings at the same averaging. Add opens it and moves lastSeconds on;
// CloseRow fills in the rest.
struct NoiseRow {
  int averaging;
  uint64_t timeouts;
  double firstSeconds;
  double lastSeconds;
  double rate;  // readings a second over the row's span
  // The mean and sigma of the readings' exact means (sum / averaging) where
  // the row averages and every reading came with its sum; else of the codes.
  bool exact;
  double flooredSigmaCodes;  // of the codes as the console floors them
  NoiseFigures figures;
};

// There is a single histogram for all rows, so a row must be closed into its figures before the
// next one resets `stats`.
struct NoiseRun {
  CaptureStats stats;  // the row being taken
  NoiseRow rows[kMaxAveragings];
  int rowCount;
  bool open;  // rows[rowCount - 1] is being taken
  Recommendation recommended;
  double slope;
};

NoiseRun run;

// Called by Add when the averaging changes and by Finish for the last row. Does nothing when no
// row is open, so calling it twice is harmless.
void CloseRow() {
  if (!run.open) return;
  NoiseRow& row = run.rows[run.rowCount - 1];
  CaptureSummary summary = Summarize(run.stats);
  // Saved before the exact figures replace the summary's below, because the recommendation needs
  // the sigma with its rounding still in it.
  row.flooredSigmaCodes = summary.stdDevCodes;
  row.exact = row.averaging > 1 && summary.exactKnown && summary.readings > 0;
  // Only the mean and sigma are replaced; the peak to peak remains that of the codes.
  if (row.exact) {
    summary.meanCode = summary.exactMeanCode;
    summary.mean = summary.exactMean;
    summary.stdDevCodes = summary.exactStdDevCodes;
    summary.stdDev = summary.exactStdDev;
  }
  row.figures = NoiseOf(summary);
  row.timeouts = summary.timeouts;
  // Time-outs count as taken since they use up time in the span too. The rate counts intervals,
  // not readings: 101 taken over 0.01 s make 100 intervals, or 10000 a second.
  uint64_t taken = summary.readings + summary.timeouts;
  double span = row.lastSeconds - row.firstSeconds;
  row.rate = taken > 1 && span > 0 ? static_cast<double>(taken - 1) / span : 0.0;
  run.open = false;
}

// Neither the rows nor `stats` are cleared here; Add sets both afresh when it opens a row.
void Start(const CharOptions&, const InputList&) {
  run.rowCount = 0;
  run.open = false;
  run.recommended = Recommendation{-1, AveragingReason::kNone, 0.0, 0.0};
  run.slope = 0.0;
}

void Add(const CharReading& r) {
  // Testing `open` first keeps the index from being -1 before the first row. Only the current row
  // is compared, so an averaging that comes back later gets a second row of its own.
  if (!run.open || run.rows[run.rowCount - 1].averaging != r.averaging) {
    CloseRow();
    // The row was closed just above, so `open` stays false and each later reading ends here as
    // well, whatever its averaging.
    if (run.rowCount == kMaxAveragings) return;  // a file with more is cut here
    run.rows[run.rowCount++] = NoiseRow{r.averaging, 0, r.seconds, r.seconds, 0.0, false, 0.0, {}};
    ResetCaptureStats(run.stats);
    run.open = true;
  }
  // Time-outs are passed on too: the row's time-out count comes from these statistics.
  AddExactReading(run.stats, r.code, r.exactCode, r.digitalInput);
  run.rows[run.rowCount - 1].lastSeconds = r.seconds;
}

// Closes the last row, which no change of averaging has ended. The rows are handed on in the order
// they came, so the recommendation is the smallest fitting averaging when the stream's averagings
// rise.
void Finish(const RunRecord&) {
  CloseRow();
  int averaging[kMaxAveragings];
  double sigma[kMaxAveragings], sigmaCodes[kMaxAveragings];
  uint64_t readings[kMaxAveragings];
  for (int i = 0; i < run.rowCount; ++i) {
    averaging[i] = run.rows[i].averaging;
    sigma[i] = run.rows[i].figures.sigmaVolts;
    sigmaCodes[i] = run.rows[i].flooredSigmaCodes;  // the rule takes the rounding away
    readings[i] = run.rows[i].figures.readings;
  }
  // The slope takes the better sigma, exact where known, while the recommendation takes the
  // floored one and subtracts the rounding itself.
  run.slope = LogLogSlope(averaging, sigma, run.rowCount);
  run.recommended = RecommendedAveraging(averaging, sigmaCodes, readings, run.rowCount);
}

// sigma as white noise alone would have it from the first row on.
double White(int i) {
  // The first row is the reference, so its own ratio is 1. A sigma of 40 uV at averaging 1 gives
  // 10 uV at 16. Needs at least one row.
  return WhiteNoiseSigma(run.rows[0].figures.sigmaVolts, run.rows[0].averaging,
                         run.rows[i].averaging);
}

// Why the averaging was recommended, as a sentence.
void ReasonText(char* text, size_t size) {
  // Needs a recommendation: with no rows the index is -1, so the callers return before this when
  // rowCount is 0.
  const Recommendation& r = run.recommended;
  int n = run.rows[r.index].averaging;
  switch (r.reason) {
    case AveragingReason::kBelowHalfCode:
      std::snprintf(text, size,
                    "white noise alone falls below half a code there (%.3f codes): more "
                    "averaging meets the rounding of the code",
                    r.whiteCodes);
      break;
    case AveragingReason::kNotWhite:
      // White noise below half a code would have ended the search for the other reason, so the
      // divisor here is at least 0.5. Noise of 0.75 against 0.60 code prints as +25 %.
      std::snprintf(text, size,
                    "the noise there, rounding taken away, is %.3f codes against white noise's "
                    "%.3f (+%.0f %%): beyond it averaging helps less than 1/sqrt(n)",
                    r.noiseCodes, r.whiteCodes, 100.0 * (r.noiseCodes / r.whiteCodes - 1.0));
      break;
    default:
      std::snprintf(text, size,
                    "the last averaging measured: up to %d the noise still falls as white noise "
                    "does, above half a code",
                    n);
  }
}

void Table(OutFile& out) {
  AppendF(out,
          "averaging readings  a second      mean V     sigma uV  sigma codes  p2p uV  "
          "eres          blocks  nf6.6  nfp2p   enob  of white\n");
  for (int i = 0; i < run.rowCount; ++i) {
    const NoiseRow& r = run.rows[i];
    const NoiseFigures& f = r.figures;
    // A first row without any noise leaves nothing to compare with, and the column shows 0.
    double ofWhite = White(i) > 0 ? f.sigmaVolts / White(i) : 0.0;
    AppendF(out,
            "%9d %8llu %9.0f %11.6f %12.2f %6.3f+-%-5.3f %7.1f %5.2f+-%-5.2f %5.2f %6.2f %6.2f "
            "%6.2f %9.2f%s\n",
            r.averaging, static_cast<unsigned long long>(f.readings), r.rate, f.meanVolts,
            f.sigmaVolts * 1e6, f.sigmaCodes, f.sigmaSigmaCodes, f.peakToPeakVolts * 1e6, f.effRes,
            f.effResSigma, f.effResBlocks, f.noiseFree, f.noiseFreePeak, f.enob, ofWhite,
            f.quantised ? "  limited by quantisation" : "");
  }
  if (run.rowCount == 0) return;
  AppendF(out,
          "eres log2(FSR/sigma), blocks the console's block rule, nf6.6 noise-free from 6.6 "
          "sigma, nfp2p noise-free from the peak to peak, enob log2(FSR/(sigma sqrt 12)); each "
          "at most 16 bits\n");
  AppendF(out, "sigma against averaging: slope %.3f on log-log axes (white noise -0.500)\n",
          run.slope);
  char reason[200];
  ReasonText(reason, sizeof reason);
  AppendF(out, "recommended averaging: %d (%s)\n", run.rows[run.recommended.index].averaging,
          reason);
  // The note speaks for the last row's averaging and for whether that row had exact means.
  const NoiseRow& last = run.rows[run.rowCount - 1];
  AppendCodeNote(out, "mean and sigma", last.exact, last.averaging);
}

void Json(nlohmann::json& doc) {
  nlohmann::json rows = nlohmann::json::array();
  for (int i = 0; i < run.rowCount; ++i) {
    const NoiseRow& r = run.rows[i];
    const NoiseFigures& f = r.figures;
    rows.push_back({{"averaging", r.averaging},
                    {"readings", f.readings},
                    {"timeouts", r.timeouts},
                    {"readings_per_second", r.rate},
                    {"mean_volts", f.meanVolts},
                    {"sigma_volts", f.sigmaVolts},
                    {"sigma_codes", f.sigmaCodes},
                    {"peak_to_peak_volts", f.peakToPeakVolts},
                    {"peak_to_peak_codes", f.peakToPeakCodes},
                    {"sigma_sigma_codes", f.sigmaSigmaCodes},
                    {"effective_resolution_bits", f.effRes},
                    {"effective_resolution_sigma_bits", f.effResSigma},
                    {"block_rule_resolution_bits", f.effResBlocks},
                    {"noise_free_resolution_bits", f.noiseFree},
                    {"noise_free_peak_to_peak_bits", f.noiseFreePeak},
                    {"limited_by_quantisation", f.quantised},
                    {"floored_bias_codes", FlooredBiasCodes(r.averaging)},
                    {kExactKey, r.exact},
                    {"enob_bits", f.enob},
                    {"white_noise_sigma_volts", White(i)}});
  }
  doc["averagings"] = rows;
  doc["log_log_slope"] = run.slope;
  // The empty list and the slope of 0 are still written with no rows; only the recommendation is
  // left out.
  if (run.rowCount == 0) return;
  char reason[200];
  ReasonText(reason, sizeof reason);
  doc["recommended_averaging"] = run.rows[run.recommended.index].averaging;
  doc["recommended_because"] = reason;
}

void Plot(OutFile& out, const char* footer) {
  double x[kMaxAveragings], y[kMaxAveragings], white[kMaxAveragings];
  for (int i = 0; i < run.rowCount; ++i) {
    x[i] = run.rows[i].averaging;
    y[i] = run.rows[i].figures.sigmaVolts * 1e6;
    white[i] = White(i) * 1e6;
  }
  ChartSeries series[] = {
      {x, white, run.rowCount, "#999", false, nullptr, nullptr, "white noise, 1/sqrt(n)"},
      {x, y, run.rowCount, "#1f5fbf", true, nullptr, nullptr, "measured sigma"},
  };
  ChartPanel panel{"sigma against averaging",
                   "averaging (conversions a reading)",
                   "sigma (uV)",
                   true,
                   true,
                   70,
                   620,
                   1,
                   0};
  BeginChart(out, 700, "noise against averaging");
  DrawPanel(out, panel, series, 2);
  // Without rows there is no recommended index to look up, and the chart stays empty.
  if (run.rowCount) {
    char label[64];
    std::snprintf(label, sizeof label, "recommended: %d",
                  run.rows[run.recommended.index].averaging);
    // The level is the sigma measured at the recommended averaging, in the microvolts of the plot.
    DrawLevel(out, panel, series, 2, y[run.recommended.index], "#2a2", label);
  }
  EndChart(out, 700, footer);
}

// Any name not listed falls through to the ENOB.
double FigureOf(const NoiseFigures& f, const char* name) {
  std::string n = name;
  if (n == "mean") return f.meanVolts;
  if (n == "sigma") return f.sigmaVolts;
  if (n == "p2p") return f.peakToPeakVolts;
  if (n == "eres") return f.effRes;
  if (n == "nfres") return f.noiseFree;
  if (n == "nfp2p") return f.noiseFreePeak;
  return f.enob;
}

// A limit is judged once for each row it covers, and EndLimit follows even when it covered none. A
// row of time-outs alone is passed over, as its figures are all zero and measure nothing.
void JudgeLimit(Verdicts& v, const FigureLimit& limit) {
  for (int i = 0; i < run.rowCount; ++i) {
    if (!LimitCovers(limit, run.rows[i].averaging, -1) || run.rows[i].figures.readings == 0)
      continue;
    char row[32];
    std::snprintf(row, sizeof row, "averaging %d", run.rows[i].averaging);
    Judge(v, limit, row, FigureOf(run.rows[i].figures, limit.name));
  }
  EndLimit(v, limit);
}

}  // namespace

// Filled by position like linearity's table, with null where that one has Answers.
const Analysis kNoiseAnalysis = {Start,      Add,     Finish,  Table, Json, Plot,
                                 JudgeLimit, nullptr, nullptr, true,  false};
