// linearity: the histogram of the codes, and the code-density test on it
// once the readings are in. Nothing else is kept of the readings.
#include <cmath>
#include <cstdio>
#include <string>

#include "board/board.h"
#include "capture/stats.h"
#include "characterise/analysis.h"
#include "characterise/append_f.h"
#include "characterise/chart.h"
#include "characterise/code_density.h"
#include "characterise/periods.h"

namespace {

// Codes listed by name in the table and the JSON, at most.
constexpr int kListed = 64;
// The widest codes named, widest first.
constexpr int kWidest = 8;
// Columns of the DNL and INL pictures: each shows its codes' extremes.
constexpr int kPlotColumns = 1024;

struct LinearityRun {
  PeriodHistogram periods;
  const CaptureStats* judged;  // the whole periods, or every reading
  CodeDensity density;
  TestSignal signal;
  bool analysed;
  int missingCodes[kListed];
  int missingListed;
  int wideCodes[kListed];
  int wideListed;
  int wide;
  int widest[kWidest];
  int widestCount;
};

LinearityRun run;

void Start(const CharOptions& o) {
  ResetPeriods(run.periods);
  run.judged = &run.periods.all;
  run.signal = o.signal;
  run.analysed = false;
}

void Add(const CharReading& r) {
  AddToPeriods(run.periods, r.code);
}

// The kWidest codes of the largest DNL, widest first.
void Widest() {
  const CodeDensity& d = run.density;
  run.widestCount = 0;
  for (int code = d.firstCode; code <= d.lastCode; ++code) {
    int at = run.widestCount < kWidest ? run.widestCount++ : kWidest;
    while (at > 0 && d.dnl[run.widest[at - 1]] < d.dnl[code]) {
      if (at < kWidest) run.widest[at] = run.widest[at - 1];
      --at;
    }
    if (at < kWidest) run.widest[at] = code;
  }
}

void Finish() {
  FinishPeriods(run.periods);
  run.judged = &PeriodStats(run.periods);
  run.analysed = AnalyseCodeDensity(*run.judged, run.signal, run.density);
  run.missingListed = run.wideListed = run.wide = run.widestCount = 0;
  if (!run.analysed) return;
  Widest();
  const CodeDensity& d = run.density;
  for (int code = d.firstCode; code <= d.lastCode; ++code) {
    if (run.judged->histogram[code] == 0 && run.missingListed < kListed)
      run.missingCodes[run.missingListed++] = code;
    if (d.dnl[code] >= kWideDnl) {
      ++run.wide;
      if (run.wideListed < kListed) run.wideCodes[run.wideListed++] = code;
    }
  }
}

const char* SignalName() {
  return run.signal == TestSignal::kSine ? "sine" : "ramp";
}

void CodeList(OutFile& out, const char* what, const int* codes, int listed, int total) {
  AppendF(out, "%s %d", what, total);
  for (int i = 0; i < listed; ++i) AppendF(out, "%s%d", i ? ", " : ": ", codes[i]);
  AppendF(out, "%s\n", listed < total ? ", ..." : "");
}

void Table(OutFile& out) {
  AppendF(out, "readings %llu, time-outs %llu, signal %s\n",
          static_cast<unsigned long long>(run.periods.all.readings),
          static_cast<unsigned long long>(run.periods.all.timeouts), SignalName());
  if (run.periods.periods)
    AppendF(out, "judged: the %llu readings of %llu whole periods\n",
            static_cast<unsigned long long>(run.judged->readings),
            static_cast<unsigned long long>(run.periods.periods));
  else
    AppendF(out, "judged: every reading (not one whole period of the signal)\n");
  if (!run.analysed) {
    AppendF(out, "no code-density test: fewer than three codes seen\n");
    return;
  }
  const CodeDensity& d = run.density;
  AppendF(out, "codes judged %d to %d (the lowest and highest seen, %d and %d, are the ends)\n",
          d.firstCode, d.lastCode, d.firstCode - 1, d.lastCode + 1);
  AppendF(out, "signal estimated: amplitude %.6f V, centre %.6f V\n", d.amplitude * kVoltsPerCode,
          VoltsOfCode(d.offset));
  AppendF(out, "hits per code %.1f on average: DNL known to about %.3f code (one sigma)\n",
          d.meanHits, d.meanHits > 0 ? 1.0 / std::sqrt(d.meanHits) : 0.0);
  AppendF(out, "largest |DNL|            %7.3f code at code %d\n", d.dnl[d.worstDnlCode],
          d.worstDnlCode);
  AppendF(out, "largest |INL| best fit   %7.3f code at code %d\n",
          d.inlBestFit[d.worstInlBestFitCode], d.worstInlBestFitCode);
  AppendF(out, "largest |INL| end point  %7.3f code at code %d\n",
          d.inlEndPoint[d.worstInlEndPointCode], d.worstInlEndPointCode);
  CodeList(out, "missing codes", run.missingCodes, run.missingListed, d.missing);
  CodeList(out, "wide codes (DNL >= 0.75)", run.wideCodes, run.wideListed, run.wide);
  AppendF(out, "widest codes:");
  for (int i = 0; i < run.widestCount; ++i)
    AppendF(out, " %d (%+.2f)", run.widest[i], d.dnl[run.widest[i]]);
  AppendF(out, "\n");
}

nlohmann::json Codes(const int* codes, int listed) {
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < listed; ++i) list.push_back(codes[i]);
  return list;
}

void Json(nlohmann::json& doc) {
  doc["readings"] = run.periods.all.readings;
  doc["timeouts"] = run.periods.all.timeouts;
  doc["whole_periods"] = run.periods.periods;
  doc["readings_judged"] = run.judged->readings;
  doc["signal"] = SignalName();
  doc["analysed"] = run.analysed;
  if (!run.analysed) return;
  const CodeDensity& d = run.density;
  doc["first_code"] = d.firstCode;
  doc["last_code"] = d.lastCode;
  doc["amplitude_volts"] = d.amplitude * kVoltsPerCode;
  doc["centre_volts"] = VoltsOfCode(d.offset);
  doc["mean_hits_per_code"] = d.meanHits;
  doc["dnl_max"] = {{"code", d.worstDnlCode}, {"dnl", d.dnl[d.worstDnlCode]}};
  doc["inl_best_fit_max"] = {{"code", d.worstInlBestFitCode},
                             {"inl", d.inlBestFit[d.worstInlBestFitCode]}};
  doc["inl_end_point_max"] = {{"code", d.worstInlEndPointCode},
                              {"inl", d.inlEndPoint[d.worstInlEndPointCode]}};
  doc["missing_codes"] = d.missing;
  doc["missing_listed"] = Codes(run.missingCodes, run.missingListed);
  doc["wide_codes"] = run.wide;
  doc["wide_listed"] = Codes(run.wideCodes, run.wideListed);
  nlohmann::json widest = nlohmann::json::array();
  for (int i = 0; i < run.widestCount; ++i)
    widest.push_back({{"code", run.widest[i]}, {"dnl", d.dnl[run.widest[i]]}});
  doc["widest"] = widest;
  // Every judged code's figures, from first_code on.
  nlohmann::json dnl = nlohmann::json::array(), inlBest = nlohmann::json::array(),
                 inlEnd = nlohmann::json::array();
  for (int code = d.firstCode; code <= d.lastCode; ++code) {
    dnl.push_back(d.dnl[code]);
    inlBest.push_back(d.inlBestFit[code]);
    inlEnd.push_back(d.inlEndPoint[code]);
  }
  doc["dnl"] = dnl;
  doc["inl_best_fit"] = inlBest;
  doc["inl_end_point"] = inlEnd;
}

// The extremes of `values` over each column's codes.
void Columns(const double* values, double* x, double* low, double* high, int& count) {
  const CodeDensity& d = run.density;
  int codes = d.lastCode - d.firstCode + 1;
  count = codes < kPlotColumns ? codes : kPlotColumns;
  for (int c = 0; c < count; ++c) {
    int from = d.firstCode + static_cast<int>(static_cast<int64_t>(codes) * c / count);
    int to = d.firstCode + static_cast<int>(static_cast<int64_t>(codes) * (c + 1) / count);
    x[c] = from;
    low[c] = high[c] = values[from];
    for (int code = from; code < to; ++code) {
      low[c] = std::fmin(low[c], values[code]);
      high[c] = std::fmax(high[c], values[code]);
    }
  }
}

void Plot(OutFile& out, const char* footer) {
  static double x[kPlotColumns], low[kPlotColumns], high[kPlotColumns];
  static double inlLow[kPlotColumns], inlHigh[kPlotColumns];
  int count = 0;
  BeginChart(out, 900, "code density: DNL and INL");
  if (run.analysed) {
    Columns(run.density.dnl, x, low, high, count);
    Columns(run.density.inlBestFit, x, inlLow, inlHigh, count);
  }
  ChartSeries dnl[] = {{x, high, count, "#1f5fbf", false, nullptr, nullptr, "DNL, highest"},
                       {x, low, count, "#7fa7e0", false, nullptr, nullptr, "DNL, lowest"}};
  ChartSeries inl[] = {{x, inlHigh, count, "#bf5f1f", false, nullptr, nullptr, "INL best fit"},
                       {x, inlLow, count, "#bf5f1f", false, nullptr, nullptr, nullptr}};
  ChartPanel dnlPanel{"DNL against code", "code", "DNL (codes)", false, false, 70, 400, -1, 1};
  ChartPanel inlPanel{
      "INL (best fit) against code", "code", "INL (codes)", false, false, 490, 820, -1, 1};
  DrawPanel(out, dnlPanel, dnl, 2);
  DrawPanel(out, inlPanel, inl, 2);
  EndChart(out, 900, footer);
}

void JudgeLimit(Verdicts& v, const FigureLimit& limit) {
  std::string name = limit.name;
  const CodeDensity& d = run.density;
  if (run.analysed && name == "dnl") Judge(v, limit, "", std::fabs(d.dnl[d.worstDnlCode]));
  if (run.analysed && name == "inl")
    Judge(v, limit, "", std::fabs(d.inlBestFit[d.worstInlBestFitCode]));
  if (run.analysed && name == "inl_ep")
    Judge(v, limit, "", std::fabs(d.inlEndPoint[d.worstInlEndPointCode]));
  if (run.analysed && name == "missing") Judge(v, limit, "", d.missing);
  EndLimit(v, limit);
}

}  // namespace

const Analysis kLinearityAnalysis = {Start, Add, Finish, Table, Json, Plot, JudgeLimit, nullptr};
