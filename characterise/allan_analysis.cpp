// allan: the record's readings in volts and their spacing; the overlapping
// Allan deviation over the record once it is whole.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "capture/stats.h"
#include "characterise/allan.h"
#include "characterise/analysis.h"
#include "characterise/append_f.h"
#include "characterise/chart.h"
#include "characterise/exact_code.h"
#include "characterise/median.h"

namespace {

// The spacing above which a gap counts as missed readings, in intervals.
constexpr double kGapIntervals = 1.5;
// Spacing jitter above this share of the interval is warned about.
constexpr double kJitterShare = 0.1;
// The minimum is sought at tau up to the record's span over this: beyond
// it too few averages stand behind a point.
constexpr double kLongestTauShare = 8.0;

struct AllanRun {
  // Each completed reading's mean code (MeanCodeOf) and time, reserved
  // before the first reading; the volts are made of the codes once the
  // record is whole.
  std::vector<double> codes;
  std::vector<double> seconds;
  std::vector<double> volts;
  uint64_t timeouts;
  int averaging;  // of the first reading
  // Every completed reading gave its exact mean: the codes are those, else
  // they are floored once the record is whole.
  bool exact;
  bool detrend;
  // The figures.
  double interval;  // the median spacing: tau0
  double spacingSigma;
  double largestGap;
  uint64_t missed;
  double driftPerSecond;  // on the readings' times
  double driftSigma;      // from the noise at the longest tau judged
  double mean;
  double span;     // seconds from the first reading to the last
  double longest;  // the longest tau the minimum is sought at: span / 8
  AllanPoint points[kMaxAllanPoints];
  int count;
  int minimum;
  int floorFirst;  // the points whose intervals reach the minimum's
  int floorLast;
};

AllanRun run;

void Start(const CharOptions& o, const InputList&) {
  run.codes.clear();
  run.seconds.clear();
  run.volts.clear();
  uint64_t expected = o.from ? 0 : o.readings;  // the run sets the record's length
  run.codes.reserve(expected);
  run.seconds.reserve(expected);
  run.timeouts = 0;
  run.averaging = 0;
  run.exact = true;
  run.detrend = o.detrend;
  run.count = 0;
  run.minimum = -1;
}

void Add(const CharReading& r) {
  if (r.code == kNoCode) {
    ++run.timeouts;
    return;
  }
  if (run.codes.empty()) run.averaging = r.averaging;
  run.exact = run.exact && GivesExactCode(r);
  run.codes.push_back(MeanCodeOf(r));
  run.seconds.push_back(r.seconds);
}

// The readings in volts: of their exact means where every one gave its
// own, else of the codes as the console floors them.
void Volts() {
  run.exact = run.exact && !run.codes.empty();
  run.volts.resize(run.codes.size());
  for (size_t i = 0; i < run.codes.size(); ++i)
    run.volts[i] = VoltsOfCode(run.exact ? run.codes[i] : FlooredCode(run.codes[i]));
}

// The median spacing (which a few gaps do not move), the deviation about
// it, the largest gap, and the readings the gaps longer than 1.5 intervals
// stand for. From the readings' times alone, so a file gives the same.
void Spacing() {
  size_t n = run.seconds.size();
  run.interval = run.spacingSigma = run.largestGap = 0.0;
  run.missed = 0;
  if (n < 2) return;
  std::vector<double> spacing(n - 1);
  for (size_t i = 1; i < n; ++i) spacing[i - 1] = run.seconds[i] - run.seconds[i - 1];
  run.interval = Median(spacing);
  double squares = 0.0;
  for (double d : spacing) {
    squares += (d - run.interval) * (d - run.interval);
    run.largestGap = std::fmax(run.largestGap, d);
    if (run.interval > 0 && d > kGapIntervals * run.interval)
      run.missed += static_cast<uint64_t>(std::llround(d / run.interval)) - 1;
  }
  run.spacingSigma = std::sqrt(squares / static_cast<double>(n - 1));
}

// The deviation at the longest tau judged, of the record less its line.
double DetrendedNoise(const Line& line) {
  std::vector<double> detrended = run.volts;
  RemoveLine(run.seconds.data(), detrended.data(), detrended.size(), line);
  AllanPoint points[kMaxAllanPoints];
  int count = OverlappingAllan(detrended.data(), detrended.size(), run.interval, points);
  double sigma = 0.0;
  for (int i = 0; i < count && points[i].tau <= run.longest; ++i) sigma = points[i].sigma;
  if (run.detrend) run.volts = detrended;
  return sigma;
}

void Finish(const RunRecord&) {
  Volts();
  Spacing();
  size_t n = run.volts.size();
  run.span = n ? run.seconds.back() - run.seconds.front() : 0.0;
  run.longest = run.span / kLongestTauShare;
  Line line = FitLine(run.seconds.data(), run.volts.data(), n);
  run.driftPerSecond = line.slope;
  double sum = 0.0;
  for (double v : run.volts) sum += v;
  run.mean = n ? sum / static_cast<double>(n) : 0.0;
  // Two means half the record apart differ by the drift times span / 2,
  // with sqrt(2) times the deviation at that tau: taken as the one at the
  // longest tau judged, where a flicker floor is flat.
  double noise = DetrendedNoise(line);
  run.driftSigma = run.span > 0.0 ? 2.0 * std::sqrt(2.0) * noise / run.span : 0.0;
  run.count = OverlappingAllan(run.volts.data(), n, run.interval, run.points);
  run.minimum = AllanMinimum(run.points, run.count, run.longest);
  AllanFloor(run.points, run.count, run.minimum, run.longest, run.floorFirst, run.floorLast);
}

// Table and Json both ask here, so the warning and the "uniform" field agree. Without two readings
// both tests are false and the record counts as even.
bool Uneven() {
  return run.missed > 0 || run.spacingSigma > kJitterShare * run.interval;
}

void Table(OutFile& out) {
  AppendF(out, "readings %zu over %.3f s, time-outs %llu, mean %.6f V\n", run.volts.size(),
          run.span, static_cast<unsigned long long>(run.timeouts), run.mean);
  AppendF(out, "spacing %.3f us median, %.3f us deviation, %.3f us largest, missed readings %llu\n",
          run.interval * 1e6, run.spacingSigma * 1e6, run.largestGap * 1e6,
          static_cast<unsigned long long>(run.missed));
  if (run.missed)
    AppendF(out,
            "warning: %llu readings missed (gaps above %.1f intervals): the deviation takes the "
            "readings as evenly spaced, so its tau is uncertain where gaps are many\n",
            static_cast<unsigned long long>(run.missed), kGapIntervals);
  else if (Uneven())
    AppendF(out, "warning: the spacing varies by more than a tenth of the interval\n");
  AppendF(out, "drift %+.3f +- %.3f uV a minute on the readings' times%s\n",
          run.driftPerSecond * 60e6, run.driftSigma * 60e6,
          run.detrend ? ", taken away before the deviation" : "");
  if (!run.codes.empty())
    AppendCodeNote(out, "Allan deviation, drift and mean", run.exact, run.averaging);
  AppendF(out, "        m        tau s   Allan dev uV    68%% interval uV        freedom  noise\n");
  for (int i = 0; i < run.count; ++i) {
    const AllanPoint& p = run.points[i];
    AppendF(out, "%9zu %12.6f %14.4f   %9.4f to %-9.4f %10.1f  %s%s%s\n", p.m, p.tau, p.sigma * 1e6,
            p.low * 1e6, p.high * 1e6, p.freedom, NoiseName(p.noise),
            i == run.minimum ? "  minimum" : "", p.tau > run.longest ? "  (beyond span/8)" : "");
  }
  if (run.minimum < 0) return;
  const AllanPoint& m = run.points[run.minimum];
  if (run.floorFirst == run.floorLast)
    AppendF(out, "minimum %.4f uV (68%%: %.4f to %.4f) at tau %.6f s\n", m.sigma * 1e6, m.low * 1e6,
            m.high * 1e6, m.tau);
  else
    AppendF(out,
            "floor %.4f uV (68%%: %.4f to %.4f) from tau %.6f s to %.6f s: the deviation "
            "there lies within the minimum's interval\n",
            m.sigma * 1e6, m.low * 1e6, m.high * 1e6, run.points[run.floorFirst].tau,
            run.points[run.floorLast].tau);
}

void Json(nlohmann::json& doc) {
  nlohmann::json points = nlohmann::json::array();
  for (int i = 0; i < run.count; ++i) {
    const AllanPoint& p = run.points[i];
    points.push_back({{"m", p.m},
                      {"tau_seconds", p.tau},
                      {"allan_deviation_volts", p.sigma},
                      {"low_volts", p.low},
                      {"high_volts", std::isfinite(p.high) ? nlohmann::json(p.high) : nullptr},
                      {"degrees_of_freedom", p.freedom},
                      {"noise", NoiseName(p.noise)}});
  }
  doc["readings"] = run.volts.size();
  doc["timeouts"] = run.timeouts;
  doc["mean_volts"] = run.mean;
  doc["detrended"] = run.detrend;
  doc[kExactKey] = run.exact;
  doc["drift_volts_per_second"] = run.driftPerSecond;
  doc["drift_sigma_volts_per_second"] = run.driftSigma;
  doc["longest_tau_judged_seconds"] = run.longest;
  doc["timing"] = {{"interval_seconds", run.interval},
                   {"spacing_sigma_seconds", run.spacingSigma},
                   {"largest_gap_seconds", run.largestGap},
                   {"missed_readings", run.missed},
                   {"uniform", !Uneven()}};
  doc["points"] = points;
  if (run.minimum < 0) return;
  const AllanPoint& m = run.points[run.minimum];
  doc["minimum"] = {{"tau_seconds", m.tau},
                    {"allan_deviation_volts", m.sigma},
                    {"low_volts", m.low},
                    {"high_volts", m.high}};
  doc["floor"] = {{"allan_deviation_volts", m.sigma},
                  {"tau_from_seconds", run.points[run.floorFirst].tau},
                  {"tau_to_seconds", run.points[run.floorLast].tau}};
}

void Plot(OutFile& out, const char* footer) {
  // The series below hold raw pointers into these vectors, so they must stay alive and unresized
  // until the drawing is done.
  std::vector<double> tau(run.count), sigma(run.count), low(run.count), high(run.count);
  for (int i = 0; i < run.count; ++i) {
    tau[i] = run.points[i].tau;
    sigma[i] = run.points[i].sigma * 1e6;
    low[i] = run.points[i].low * 1e6;
    // An infinite bound cannot be placed on an axis, so the interval's upper side falls back to
    // sigma itself.
    high[i] = std::isfinite(run.points[i].high) ? run.points[i].high * 1e6 : sigma[i];
  }
  ChartSeries series[] = {
      {tau.data(), sigma.data(), run.count, "#bbb", false, nullptr, nullptr, nullptr},
      {tau.data(), sigma.data(), run.count, "#1f5fbf", true, low.data(), high.data(),
       "overlapping Allan deviation, 68% interval"},
  };
  ChartPanel panel{run.detrend ? "Allan deviation, drift taken away" : "Allan deviation",
                   "tau (s)",
                   "Allan deviation (uV)",
                   true,
                   true,
                   70,
                   620,
                   1,
                   0};
  BeginChart(out, 700, "Allan deviation");
  DrawPanel(out, panel, series, 2);
  if (run.minimum >= 0) {
    char label[64];
    // sigma was scaled to microvolts above, so it needs no factor here.
    std::snprintf(label, sizeof label, "minimum %.3g uV at %.3g s", sigma[run.minimum],
                  tau[run.minimum]);
    DrawLevel(out, panel, series, 2, sigma[run.minimum], "#2a2", label);
  }
  EndChart(out, 700, footer);
}

// Drift is judged by its size, so a fall counts like a rise. "adev" and "tau" need a minimum;
// without one, EndLimit is reached with no Judge call before it.
void JudgeLimit(Verdicts& v, const FigureLimit& limit) {
  std::string name = limit.name;
  if (name == "drift")
    Judge(v, limit, "", std::fabs(run.driftPerSecond));
  else if (name == "missed")
    Judge(v, limit, "", static_cast<double>(run.missed));
  else if (run.minimum >= 0 && name == "adev")
    Judge(v, limit, "", run.points[run.minimum].sigma);
  else if (run.minimum >= 0 && name == "tau")
    Judge(v, limit, "", run.points[run.minimum].tau);
  EndLimit(v, limit);
}

}  // namespace

const Analysis kAllanAnalysis = {Start,      Add,     Finish,  Table, Json, Plot,
                                 JudgeLimit, nullptr, nullptr, true,  false};
