// linearity: every reading's time and code; once the readings are in, the
// test signal fitted to those times, and the code-density test on the
// fitted levels. A record that is not a sweep across the whole range is not
// judged.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "board/board.h"
#include "capture/session.h"
#include "capture/stats.h"
#include "characterise/analysis.h"
#include "characterise/append_f.h"
#include "characterise/chart.h"
#include "characterise/code_density.h"
#include "characterise/level_fit.h"

namespace {

// Codes listed by name in the table and the JSON, at most.
constexpr int kListed = 64;
// The widest codes named, widest first.
constexpr int kWidest = 8;
// Columns of the DNL and INL pictures: each shows its codes' extremes.
constexpr int kPlotColumns = 1024;
// Fewer codes between the lowest and highest reading than this is a
// steady input, not a sweep.
constexpr int kSteadyCodes = 1024;
// A fit that leaves more than this (codes RMS) is not of the signal named.
constexpr double kMaxResidualCodes = 20.0;

// Everything one run keeps between the callbacks. Start empties it, Add fills the two vectors,
// Finish does the sums, and Table, Json, Plot and JudgeLimit only read the outcome. Start does not
// clear `density` or the code lists, so after a refusal they may hold nothing of this run: test
// notJudged before reading them.
struct LinearityRun {
  std::vector<double> seconds;  // reserved before the first reading
  // Runs in step with `seconds`: entry i of both is the same reading, and a time-out has an entry
  // in neither.
  std::vector<int> codes;
  uint64_t timeouts;
  TestSignal signal;
  bool tableShown;  // else the reason for not judging goes to standard error
  int lowCode, highCode;
  // Just the fit of the chosen signal is filled; the other stays zeroed by Analyse.
  SineLevels sine;
  SweepLevels sweeps;
  double residualSigma;
  CodeDensity density;
  const char* notJudged;  // why, or null once judged
  // The text behind notJudged whenever Refuse wrote it, so a later Refuse would change a reason
  // already handed out.
  char why[300];
  // The lowest kListed missing codes; the full count is density.missing.
  int missingCodes[kListed];
  int missingListed;
  int wideCodes[kListed];
  int wideListed;
  // All wide codes, counted past the kListed that wideCodes can hold.
  int wide;
  int widest[kWidest];
  int widestCount;
};

LinearityRun run;

// Reserving up front keeps the vectors from reallocating, and so pausing, while readings come in.
// With o.from set the count is not taken from the options, and the vectors grow as they need.
void Start(const CharOptions& o, const InputList&) {
  run.seconds.clear();
  run.codes.clear();
  uint64_t expected = o.from ? 0 : o.readings;
  run.seconds.reserve(expected);
  run.codes.reserve(expected);
  run.timeouts = 0;
  run.signal = o.signal;
  run.tableShown = !o.quiet && !o.json;
  run.notJudged = "no readings";
}

void Add(const CharReading& r) {
  // A time-out has no code to fit or count. Stored, it would also upset the lowest and highest
  // code that NotASweep looks for.
  if (r.code == kNoCode) {
    ++run.timeouts;
    return;
  }
  run.seconds.push_back(r.seconds);
  run.codes.push_back(r.code);
}

const char* SignalName() {
  return run.signal == TestSignal::kSine ? "sine" : "triangle";
}

// The kWidest codes of the largest DNL, widest first.
void Widest() {
  const CodeDensity& d = run.density;
  run.widestCount = 0;
  for (int code = d.firstCode; code <= d.lastCode; ++code) {
    // An insertion into a short sorted list. While there is room the new code starts in a fresh
    // last slot; once full it starts at kWidest, one past the end, and must beat the last entry to
    // get in.
    int at = run.widestCount < kWidest ? run.widestCount++ : kWidest;
    // The strict comparison leaves equal DNLs in code order, the lower code first.
    while (at > 0 && d.dnl[run.widest[at - 1]] < d.dnl[code]) {
      // With a full list the first step has no slot to shift into: the old last entry is simply
      // overwritten by the next shift or by the new code.
      if (at < kWidest) run.widest[at] = run.widest[at - 1];
      --at;
    }
    if (at < kWidest) run.widest[at] = code;
  }
}

// Runs last in Analyse, once the density is known to be good enough to judge. The codes are walked
// upwards, so a list that fills up holds the lowest ones while the totals go on counting.
void Lists() {
  const CodeDensity& d = run.density;
  run.missingListed = run.wideListed = run.wide = 0;
  for (int code = d.firstCode; code <= d.lastCode; ++code) {
    if (d.hits[code] == 0 && run.missingListed < kListed)
      run.missingCodes[run.missingListed++] = code;
    if (IsWideCode(d, code)) {
      ++run.wide;
      if (run.wideListed < kListed) run.wideCodes[run.wideListed++] = code;
    }
  }
  Widest();
}

// The attribute lets the compiler check the arguments against the format. It needs this separate
// declaration, as GCC does not take it in this place on a definition.
const char* Refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Returns the shared buffer so that a check can refuse and give its reason in one statement. A
// reason longer than 299 characters is cut, not overrun.
const char* Refuse(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(run.why, sizeof run.why, format, args);
  va_end(args);
  return run.why;
}

// Why the record is not a sweep across the whole range, or null.
const char* NotASweep(size_t n) {
  // Comes first so that an empty record never gets as far as codes[0].
  if (n < static_cast<size_t>(4 * kMinSweepReadings))
    return Refuse("%zu readings are too few for a linearity test: take the default count", n);
  run.lowCode = run.highCode = run.codes[0];
  for (int code : run.codes) {
    run.lowCode = std::min(run.lowCode, code);
    run.highCode = std::max(run.highCode, code);
  }
  // Tested before the ends, so that a steady input is told it needs a signal and not merely a
  // larger one. Codes 30000 to 31023 span 1023 and count as steady; one code more goes on to the
  // next test.
  if (run.highCode - run.lowCode < kSteadyCodes)
    return Refuse(
        "the input is steady (codes %d to %d): linearity needs a %s slightly over full scale, "
        "such as the simulated board's input 3/%d",
        run.lowCode, run.highCode, SignalName(), run.signal == TestSignal::kSine ? 14 : 15);
  // One reading at each end is enough to pass. The end codes collect whatever lies beyond the
  // range, so they have no width of their own and the judged codes lie between them.
  if (run.lowCode > 0 || run.highCode < kCodes - 1)
    return Refuse(
        "the signal reached codes %d to %d, not both ends of the range (0 and %d): raise it "
        "slightly over full scale",
        run.lowCode, run.highCode, kCodes - 1);
  return nullptr;
}

// Fits the signal; each reading's level into `levels`. Why not, or null.
const char* Fit(std::vector<double>& levels) {
  size_t n = run.codes.size();
  // The residual is copied before `ok` is tested, so it is set whether or not the fit is refused.
  if (run.signal == TestSignal::kSine) {
    run.sine = FitSineLevels(run.seconds.data(), run.codes.data(), n, levels.data());
    run.residualSigma = run.sine.residualSigma;
    if (!run.sine.ok) return Refuse("no sine could be fitted to the readings' times");
  } else {
    // A reading that no sweep's line covers gets NaN as its level, such as those after the last
    // sweep, so the density may rest on fewer readings than were taken.
    run.sweeps = FitSweepLevels(run.seconds.data(), run.codes.data(), n, levels.data());
    run.residualSigma = run.sweeps.residualSigma;
    if (!run.sweeps.ok) return Refuse("not one whole sweep of a triangle across the range");
  }
  // Catches a fit that succeeded on the wrong kind of signal. The message offers "ramp" as the
  // option's word for what SignalName calls a triangle.
  if (run.residualSigma > kMaxResidualCodes)
    return Refuse(
        "the readings do not follow a %s (the fit leaves %.1f codes, robust sigma): is --signal %s "
        "right?",
        SignalName(), run.residualSigma, run.signal == TestSignal::kSine ? "sine" : "ramp");
  return nullptr;
}

// A chain of gates, each needing the one before: range, fit, density, uncertainty, then the lists.
// The first to fail leaves its reason in notJudged and ends the analysis; null at the end means
// judged.
void Analyse() {
  run.sine = SineLevels{};
  run.sweeps = SweepLevels{};
  run.residualSigma = 0.0;
  size_t n = run.codes.size();
  run.notJudged = NotASweep(n);
  if (run.notJudged) return;
  std::vector<double> levels(n);
  run.notJudged = Fit(levels);
  if (run.notJudged) return;
  if (!AnalyseCodeDensity(run.codes.data(), levels.data(), n, run.residualSigma, run.density)) {
    run.notJudged = Refuse("fewer than three codes between the ends");
    return;
  }
  // The density is filled by now, but its figures are withheld when too uncertain. The uncertainty
  // is 1/sqrt(readings a code): 100 readings at a code give 0.1 code, and halving that takes 400.
  if (run.density.largestDnlSigma > kJudgedDnlSigma) {
    run.notJudged = Refuse(
        "%zu readings leave the DNL uncertain by %.2f code (above %.2f, so a missing code "
        "could not be told from noise): take at least %llu readings (-n)",
        run.density.readings, run.density.largestDnlSigma, kJudgedDnlSigma,
        static_cast<unsigned long long>(ReadingsForDnlSigma(run.density, kJudgedDnlSigma)));
    return;
  }
  Lists();
}

// The fit needs the whole record, so nothing is worked out before this call. The reason is sent to
// standard error just when Table will not be there to print it.
void Finish(const RunRecord&) {
  Analyse();
  if (run.notJudged && !run.tableShown) Complain({"not judged: ", run.notJudged});
}

bool Answers() {
  return run.notJudged == nullptr;
}

// Prints the total, then the codes held, then an ellipsis if some were left out: a total of 70
// with 64 listed ends in ", ...", and a total of 0 prints the bare count.
void CodeList(OutFile& out, const char* what, const int* codes, int listed, int total) {
  AppendF(out, "%s %d", what, total);
  for (int i = 0; i < listed; ++i) AppendF(out, "%s%d", i ? ", " : ": ", codes[i]);
  AppendF(out, "%s\n", listed < total ? ", ..." : "");
}

// The amplitude is a difference of codes, so the scale alone turns it into volts; the centre is a
// place on the scale and goes through VoltsOfCode.
void FitLine(OutFile& out) {
  if (run.signal == TestSignal::kSine)
    AppendF(out,
            "sine fitted to the readings' times: %.6f Hz, amplitude %.6f V, centre %.6f V, "
            "residual %.2f codes (robust sigma); %zu readings in the fit\n",
            run.sine.frequency, run.sine.amplitude * kVoltsPerCode, VoltsOfCode(run.sine.offset),
            run.sine.residualSigma, run.sine.fitted);
  else
    AppendF(out, "triangle: a line through each of %d sweeps, residual %.2f codes (robust sigma)\n",
            run.sweeps.sweeps, run.sweeps.residualSigma);
}

void Table(OutFile& out) {
  AppendF(out, "readings %zu, time-outs %llu, signal %s\n", run.seconds.size(),
          static_cast<unsigned long long>(run.timeouts), SignalName());
  if (run.notJudged) {
    AppendF(out, "not judged: %s\n", run.notJudged);
    return;
  }
  const CodeDensity& d = run.density;
  FitLine(out);
  AppendF(out,
          "judged: codes %d to %d from %zu readings (the lowest and highest, %d and %d, are the "
          "ends)\n",
          d.firstCode, d.lastCode, d.readings, d.firstCode - 1, d.lastCode + 1);
  AppendF(out, "DNL uncertainty (one sigma, 1/sqrt(readings a code)) at most %.3f code\n",
          d.largestDnlSigma);
  // Only a remark: a record between the wanted and the judged uncertainty is still judged.
  if (d.largestDnlSigma > kWantedDnlSigma)
    AppendF(out, "  a short record: about %llu readings would give %.2f code at every code\n",
            static_cast<unsigned long long>(ReadingsForDnlSigma(d, kWantedDnlSigma)),
            kWantedDnlSigma);
  // The figure arrays are indexed by the code itself, not by its distance from firstCode. The
  // worst is chosen by size, but the value printed keeps its sign.
  int w = d.worstDnlCode, b = d.worstInlBestFitCode, e = d.worstInlEndPointCode;
  AppendF(out, "largest |DNL|            %+7.3f +- %.3f code at code %d\n", d.dnl[w], d.dnlSigma[w],
          w);
  AppendF(out, "largest |INL| best fit   %+7.3f +- %.3f code at code %d\n", d.inlBestFit[b],
          d.inlSigma[b], b);
  AppendF(out, "largest |INL| end point  %+7.3f +- %.3f code at code %d\n", d.inlEndPoint[e],
          d.inlSigma[e], e);
  CodeList(out, "missing codes", run.missingCodes, run.missingListed, d.missing);
  char wide[80];
  std::snprintf(wide, sizeof wide, "wide codes (DNL - %.1f sigma > %.2f)", kWideSigmas, kWideDnl);
  CodeList(out, wide, run.wideCodes, run.wideListed, run.wide);
  AppendF(out, "widest codes:");
  // These are printed even when none of them is wide by the rule above.
  for (int i = 0; i < run.widestCount; ++i)
    AppendF(out, " %d (%+.2f +- %.2f)", run.widest[i], d.dnl[run.widest[i]],
            d.dnlSigma[run.widest[i]]);
  AppendF(out, "\n");
}

nlohmann::json Codes(const int* codes, int listed) {
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < listed; ++i) list.push_back(codes[i]);
  return list;
}

nlohmann::json Worst(const double* values, const double* sigma, int code, const char* name) {
  return {{"code", code}, {name, values[code]}, {"sigma", sigma[code]}};
}

// The keys under "fit" depend on the signal, so a reader of the JSON has to look at "signal"
// first.
void FitJson(nlohmann::json& doc) {
  if (run.signal == TestSignal::kSine)
    doc["fit"] = {{"frequency_hz", run.sine.frequency},
                  {"amplitude_volts", run.sine.amplitude * kVoltsPerCode},
                  {"centre_volts", VoltsOfCode(run.sine.offset)},
                  {"residual_codes_sigma", run.sine.residualSigma},
                  {"readings_fitted", run.sine.fitted},
                  {"steps", run.sine.steps}};
  else
    doc["fit"] = {{"sweeps", run.sweeps.sweeps},
                  {"residual_codes_sigma", run.sweeps.residualSigma},
                  {"readings_levelled", run.sweeps.levelled}};
}

// A refused run ends after "not_judged": a reader must check "judged" before looking for any
// figure.
void Json(nlohmann::json& doc) {
  doc["readings"] = run.seconds.size();
  doc["timeouts"] = run.timeouts;
  doc["signal"] = SignalName();
  doc["judged"] = run.notJudged == nullptr;
  if (run.notJudged) {
    doc["not_judged"] = run.notJudged;
    return;
  }
  const CodeDensity& d = run.density;
  FitJson(doc);
  doc["readings_judged"] = d.readings;
  doc["first_code"] = d.firstCode;
  doc["last_code"] = d.lastCode;
  doc["dnl_sigma_max"] = d.largestDnlSigma;
  if (d.largestDnlSigma > kWantedDnlSigma)
    doc["readings_for_dnl_sigma"] = {{"sigma", kWantedDnlSigma},
                                     {"readings", ReadingsForDnlSigma(d, kWantedDnlSigma)}};
  doc["dnl_max"] = Worst(d.dnl, d.dnlSigma, d.worstDnlCode, "dnl");
  doc["inl_best_fit_max"] = Worst(d.inlBestFit, d.inlSigma, d.worstInlBestFitCode, "inl");
  doc["inl_end_point_max"] = Worst(d.inlEndPoint, d.inlSigma, d.worstInlEndPointCode, "inl");
  doc["missing_codes"] = d.missing;
  doc["missing_listed"] = Codes(run.missingCodes, run.missingListed);
  doc["wide_rule"] = {{"dnl_above", kWideDnl}, {"sigmas", kWideSigmas}};
  doc["wide_codes"] = run.wide;
  doc["wide_listed"] = Codes(run.wideCodes, run.wideListed);
  nlohmann::json widest = nlohmann::json::array();
  for (int i = 0; i < run.widestCount; ++i)
    widest.push_back(Worst(d.dnl, d.dnlSigma, run.widest[i], "dnl"));
  doc["widest"] = widest;
  // Every judged code's figures, from first_code on; the INL at each
  // code's lower transition.
  nlohmann::json dnl = nlohmann::json::array(), dnlSigma = nlohmann::json::array(),
                 inlBest = nlohmann::json::array(), inlEnd = nlohmann::json::array();
  // Entry k of all four arrays belongs to code first_code + k.
  for (int code = d.firstCode; code <= d.lastCode; ++code) {
    dnl.push_back(d.dnl[code]);
    dnlSigma.push_back(d.dnlSigma[code]);
    inlBest.push_back(d.inlBestFit[code]);
    inlEnd.push_back(d.inlEndPoint[code]);
  }
  doc["dnl"] = dnl;
  doc["dnl_sigma"] = dnlSigma;
  doc["inl_best_fit"] = inlBest;
  doc["inl_end_point"] = inlEnd;
}

// The extremes of `values` over each column's codes.
void Columns(const double* values, double* x, double* low, double* high, int& count) {
  const CodeDensity& d = run.density;
  int codes = d.lastCode - d.firstCode + 1;
  // Never more columns than codes, so each column holds at least one code and values[from] below
  // is always a judged one.
  count = codes < kPlotColumns ? codes : kPlotColumns;
  for (int c = 0; c < count; ++c) {
    // Each column ends where the next begins, so no code is skipped or drawn twice. With 2500
    // codes, column 0 takes offsets 0 and 1, column 1 takes 2 and 3, and column 2 takes 4 to 6.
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
  // Static to keep some 40 KB off the stack; a refused run leaves `count` at 0, so old contents
  // are not drawn.
  static double x[kPlotColumns], low[kPlotColumns], high[kPlotColumns];
  static double inlLow[kPlotColumns], inlHigh[kPlotColumns];
  int count = 0;
  BeginChart(out, 900, "code density: DNL and INL");
  if (!run.notJudged) {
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
  if (run.notJudged) ChartText(out, kChartWidth / 2, 450, run.notJudged, 14, "middle");
  EndChart(out, 900, footer);
}

// Limits are on size, so a DNL of -0.9 is judged as 0.9. "inl" means the best-fit line and
// "inl_ep" the end-point line. A refused run reports its reason and skips EndLimit.
void JudgeLimit(Verdicts& v, const FigureLimit& limit) {
  std::string name = limit.name;
  const CodeDensity& d = run.density;
  if (run.notJudged) {
    LimitNotJudged(v, limit, run.notJudged);
    return;
  }
  if (name == "dnl") Judge(v, limit, "", std::fabs(d.dnl[d.worstDnlCode]));
  if (name == "inl") Judge(v, limit, "", std::fabs(d.inlBestFit[d.worstInlBestFitCode]));
  if (name == "inl_ep") Judge(v, limit, "", std::fabs(d.inlEndPoint[d.worstInlEndPointCode]));
  if (name == "missing") Judge(v, limit, "", d.missing);
  EndLimit(v, limit);
}

}  // namespace

// Filled by position, so the order must follow the members of Analysis.
const Analysis kLinearityAnalysis = {Start,      Add,     Finish,  Table, Json, Plot,
                                     JudgeLimit, nullptr, Answers, true,  false};
