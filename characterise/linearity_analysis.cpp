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

namespace {

// Codes listed by name in the table and the JSON, at most.
constexpr int kListed = 64;
// Columns of the DNL and INL pictures: each shows its codes' extremes.
constexpr int kPlotColumns = 1024;

struct LinearityRun {
  CaptureStats stats;
  CodeDensity density;
  TestSignal signal;
  bool analysed;
  int missingCodes[kListed];
  int missingListed;
  int wideCodes[kListed];
  int wideListed;
  int wide;
};

LinearityRun run;

void Start(const CharOptions& o) {
  ResetCaptureStats(run.stats);
  run.signal = o.signal;
  run.analysed = false;
}

void Add(const CharReading& r) {
  AddReading(run.stats, r.code, r.digitalInput);
}

void Finish() {
  run.analysed = AnalyseCodeDensity(run.stats, run.signal, run.density);
  run.missingListed = run.wideListed = run.wide = 0;
  if (!run.analysed) return;
  const CodeDensity& d = run.density;
  for (int code = d.firstCode; code <= d.lastCode; ++code) {
    if (run.stats.histogram[code] == 0 && run.missingListed < kListed)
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
          static_cast<unsigned long long>(run.stats.readings),
          static_cast<unsigned long long>(run.stats.timeouts), SignalName());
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
}

nlohmann::json Codes(const int* codes, int listed) {
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < listed; ++i) list.push_back(codes[i]);
  return list;
}

void Json(nlohmann::json& doc) {
  doc["readings"] = run.stats.readings;
  doc["timeouts"] = run.stats.timeouts;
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

const Analysis kLinearityAnalysis = {Start, Add, Finish, Table, Json, Plot, JudgeLimit};
