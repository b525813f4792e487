// sine: the record's times and codes; once it is whole, the instant each
// reading's value was taken and the readings left out, the fits and the
// figures of the residual.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "capture/stats.h"
#include "characterise/analysis.h"
#include "characterise/append_f.h"
#include "characterise/chart.h"
#include "characterise/exact_code.h"
#include "characterise/median.h"
#include "characterise/sine_figures.h"
#include "characterise/sine_fit.h"
#include "characterise/sine_instants.h"
#include "characterise/sine_spur.h"

namespace {

// Without the readings' ends (an older file), a reading that comes this many
// median spacings or more after the one before is left out: its first
// conversion was taken before the gap.
constexpr double kGapSpacings = 1.5;
// A paced reading fitted further than this share of the interval from its
// slot of the pace's grid is not even enough for a spectrum, nor a record
// with more than this share of its slots empty (missed or left out).
constexpr double kJitterShare = 0.1;
constexpr double kMostEmptySlots = 0.01;
// No reading comes sooner than a conversion after the one before (10 us),
// which bounds what an unpaced record of some seconds can hold.
constexpr double kMostReadingsPerSecond = 1e5;
// The most readings a record holds (24 bytes each, 240 MB): those beyond
// are counted, not kept, so a long record never allocates while it runs.
constexpr size_t kMostSineReadings = 10'000'000;
// The middle code, 0 V: the fits work on codes about it.
constexpr double kZeroCode = 32768;
constexpr int kCoherentShown = 4;
constexpr int kPlotColumns = 1000;

struct SineRun {
  const CharOptions* options;
  // Reserved before the first reading, time-outs included: each reading's
  // start (then, once Instants ran, the instants fitted), its end (below 0
  // when not known) and its mean code (MeanCodeOf) less kZeroCode (NaN for
  // a time-out).
  std::vector<double> seconds;
  std::vector<double> ends;
  std::vector<double> codes;
  int averaging;
  // Every completed reading kept gave its exact mean: the fits are of
  // those, else of the floored codes.
  bool exact;
  uint64_t timeouts;
  uint64_t beyond;     // readings after the record was full, not kept
  uint64_t clipped;    // readings at code 0 or 65535
  uint64_t leftOut;    // interrupted, after one that was, or the first
  bool byConversions;  // the instants of the conversions, else each reading's start
  // The figures.
  double medianDuration;
  double interval;  // the median spacing of the instants fitted
  double spacingSigma;
  uint64_t gaps;  // spacings of kGapSpacings intervals or more
  double span;    // first to last kept reading, seconds
  double rate;    // kept readings a second over the span
  bool threeParameter;
  SineFit fit;
  SineVerdict verdict;
  HarmonicFit harmonics;
  double sinad, enob, enobSinad, snr, thd, noiseDb, noiseBits;
  int largest;
  Spur spur;
  double sfdr;
  const char* sfdrWhy;  // null when judged
  double coherent[kCoherentShown];
  uint64_t coherentPeriods[kCoherentShown];
  int coherentCount;
};

SineRun run;

void Start(const CharOptions& o, const InputList&) {
  run.options = &o;
  run.seconds.clear();
  run.ends.clear();
  run.codes.clear();
  double most = o.readings ? static_cast<double>(o.readings)
                           : o.seconds * kMostReadingsPerSecond / std::max(o.averaging, 1) + 1;
  size_t reserve = std::min(o.from ? 0 : static_cast<size_t>(most), kMostSineReadings);
  run.seconds.reserve(reserve);
  run.ends.reserve(reserve);
  run.codes.reserve(reserve);
  run.timeouts = run.beyond = run.clipped = run.leftOut = 0;
  run.exact = true;
}

void Add(const CharReading& r) {
  if (run.seconds.size() == kMostSineReadings ||
      (!run.options->from && run.seconds.size() == run.seconds.capacity())) {
    ++run.beyond;
    return;
  }
  run.averaging = r.averaging;
  run.timeouts += r.code == kNoCode;
  run.clipped += r.code == 0 || r.code == 65535;
  if (r.code != kNoCode) run.exact = run.exact && GivesExactCode(r);
  run.seconds.push_back(r.seconds);
  run.ends.push_back(r.endSeconds);
  run.codes.push_back(r.code == kNoCode ? std::nan("") : MeanCodeOf(r) - kZeroCode);
}

// The codes as the console floors them, unless every reading gave its
// exact mean.
void FloorUnlessExact() {
  size_t completed = 0;
  for (double code : run.codes) completed += !std::isnan(code);
  run.exact = run.exact && completed > 0;
  if (run.exact) return;
  for (double& code : run.codes) code = FlooredCode(code + kZeroCode) - kZeroCode;
}

// The median spacing of the instants fitted, the deviation about it and the
// gaps.
void Spacing() {
  const size_t n = run.seconds.size();
  run.interval = run.spacingSigma = 0;
  run.gaps = 0;
  if (n < 2) return;
  std::vector<double> spacing(n - 1);
  for (size_t i = 1; i < n; ++i) spacing[i - 1] = run.seconds[i] - run.seconds[i - 1];
  run.interval = Median(spacing);
  double squares = 0;
  for (double d : spacing) {
    squares += (d - run.interval) * (d - run.interval);
    run.gaps += run.interval > 0 && d >= kGapSpacings * run.interval;
  }
  run.spacingSigma = std::sqrt(squares / static_cast<double>(n - 1));
}

// Keeps reading i at `instant`.
void Keep(size_t& kept, size_t i, double instant) {
  run.seconds[kept] = instant;
  run.codes[kept] = run.codes[i];
  ++kept;
}

// Each reading at the mean instant of its conversions; left out when it or
// the one before was interrupted, or when the one before was a time-out or
// none (the first's first conversion was started before the run).
void KeepByConversions() {
  std::vector<double> durations;
  for (size_t i = 0; i < run.seconds.size(); ++i)
    if (!std::isnan(run.codes[i])) durations.push_back(run.ends[i] - run.seconds[i]);
  run.medianDuration = Median(std::move(durations));
  size_t kept = 0;
  bool previousOk = false;
  double previousEnd = 0;
  for (size_t i = 0; i < run.seconds.size(); ++i) {
    const double start = run.seconds[i], end = run.ends[i];
    const bool interrupted = WasInterrupted(end - start, run.medianDuration, run.averaging);
    if (!std::isnan(run.codes[i])) {
      if (previousOk && !interrupted)
        Keep(kept, i, ConversionInstant(previousEnd, start, end, run.averaging));
      else
        ++run.leftOut;
    }
    previousOk = !std::isnan(run.codes[i]) && !interrupted;
    previousEnd = end;
  }
  run.seconds.resize(kept);
  run.codes.resize(kept);
}

// Without the ends: each reading at its start, left out after a gap.
void KeepByStarts() {
  std::vector<double> spacing;
  for (size_t i = 1; i < run.seconds.size(); ++i)
    spacing.push_back(run.seconds[i] - run.seconds[i - 1]);
  const double interval = Median(std::move(spacing));
  size_t kept = 0;
  for (size_t i = 0; i < run.seconds.size(); ++i) {
    if (std::isnan(run.codes[i])) continue;
    if (i > 0 && interval > 0 && run.seconds[i] - run.seconds[i - 1] >= kGapSpacings * interval)
      ++run.leftOut;
    else
      Keep(kept, i, run.seconds[i]);
  }
  run.seconds.resize(kept);
  run.codes.resize(kept);
}

void Instants() {
  run.medianDuration = 0;
  run.byConversions = !run.ends.empty() && *std::min_element(run.ends.begin(), run.ends.end()) >= 0;
  if (run.byConversions)
    KeepByConversions();
  else
    KeepByStarts();
  run.ends.clear();
  Spacing();
}

void Fit() {
  const std::vector<double>& t = run.seconds;
  const std::vector<double>& y = run.codes;
  run.threeParameter = run.options->frequency > 0;
  run.fit = SineFit{};
  if (run.threeParameter) {
    run.fit = FitSine3(t, y, run.options->frequency);
  } else {
    double guess = EstimateSineFrequency(t, y);
    if (guess > 0) run.fit = FitSine4(t, y, guess);
  }
}

// The residual of each reading in its slot of the pace's grid, or null with
// why it cannot be. A reading more than a tenth of an interval off its slot
// (or in one already taken) leaves it empty as a reading left out does;
// empty slots hold 0, and more than kMostEmptySlots of them is too many.
const char* ResidualOnGrid(double interval, std::vector<double>& grid, double& filled) {
  const double first = run.seconds.front();
  const double slots = std::round((run.seconds.back() - first) / interval) + 1;
  if (slots > 4.0 * static_cast<double>(run.seconds.size())) return "too many readings missing";
  grid.assign(static_cast<size_t>(slots), std::nan(""));
  for (size_t i = 0; i < run.seconds.size(); ++i) {
    const double at = (run.seconds[i] - first) / interval;
    const double slot = std::round(at);
    if (std::abs(at - slot) > kJitterShare || !std::isnan(grid[static_cast<size_t>(slot)]))
      continue;
    grid[static_cast<size_t>(slot)] = run.codes[i] - SineAt(run.fit, run.seconds[i]);
    filled += 1;
  }
  filled /= slots;
  if (1 - filled > kMostEmptySlots)
    return "more than 1 % of the pace's slots missed, left out or a tenth of an interval "
           "off; run on a quiet machine or at a lower --rate";
  for (double& r : grid)
    if (std::isnan(r)) r = 0;
  return nullptr;
}

// SFDR only from paced readings, each near its slot of the grid.
void Spectrum() {
  run.sfdrWhy = nullptr;
  if (!(run.options->rate > 0) || run.seconds.size() < 2) {
    run.sfdrWhy = "the readings are not paced (give --rate)";
    return;
  }
  const double interval = 1 / run.options->rate;
  std::vector<double> grid;
  double filled = 0;
  run.sfdrWhy = ResidualOnGrid(interval, grid, filled);
  if (run.sfdrWhy) return;
  run.spur = LargestSpur(grid, interval, run.fit.frequency);
  if (!run.spur.found) {
    run.sfdrWhy = "too few readings for a spectrum";
    return;
  }
  run.spur.amplitude /= filled;  // the empty slots' share of every line
  run.sfdr = -LevelDbc(run.spur.amplitude, run.fit.amplitude);
}

void Finish(const RunRecord&) {
  FloorUnlessExact();
  Instants();
  const size_t n = run.seconds.size();
  run.span = n > 1 ? run.seconds.back() - run.seconds.front() : 0;
  run.rate = run.span > 0 ? static_cast<double>(n - 1) / run.span : 0;
  Fit();
  run.verdict = JudgeSineRecord(run.fit, run.clipped, run.span, run.rate);
  double pace = run.options->rate > 0 ? run.options->rate : run.rate;
  double near = run.fit.ok ? run.fit.frequency : run.options->frequency;
  run.coherentCount =
      CoherentFrequencies(pace, n, near, run.coherent, run.coherentPeriods, kCoherentShown);
  if (run.verdict != SineVerdict::kJudged) return;
  const double freedom = static_cast<double>(n) - (run.threeParameter ? 3 : 4);
  run.sinad = SignalToNoiseDb(run.fit.amplitude, run.fit.residualRms);
  run.enob = EnobOfNoise(run.fit.residualRms);
  run.enobSinad = EnobOfSinad(run.sinad);
  run.noiseDb = NoiseDbUncertainty(freedom);
  run.noiseBits = NoiseBitsUncertainty(freedom);
  run.harmonics = FitHarmonics(run.seconds, run.codes, run.fit.frequency,
                               HarmonicsBelowHalfRate(run.fit.frequency, run.rate));
  run.thd = ThdDbc(run.harmonics);
  run.snr = SignalToNoiseDb(run.harmonics.amplitude[1], run.harmonics.residualRms);
  run.largest = LargestHarmonic(run.harmonics);
  Spectrum();
}

bool Judged() {
  return run.verdict == SineVerdict::kJudged;
}

bool HarmonicsFitted() {
  return Judged() && run.harmonics.ok && run.harmonics.harmonics >= 2;
}

// One standard deviation of a level in dB from its amplitude's.
double LevelUncertaintyDb(double amplitude, double sigma) {
  return 20 / std::log(10.0) * sigma / amplitude;
}

void TableHarmonics(OutFile& out) {
  const HarmonicFit& h = run.harmonics;
  if (!HarmonicsFitted()) {
    AppendF(out, "THD, SNR: no harmonic below half the reading rate\n");
    return;
  }
  AppendF(out, "SNR %.2f dB (what the harmonic fit leaves)\n", run.snr);
  AppendF(out, "THD %.2f dBc over harmonics 2 to %d, the largest the %d%s\n", run.thd, h.harmonics,
          run.largest,
          run.largest == 2   ? "nd"
          : run.largest == 3 ? "rd"
                             : "th");
  AppendF(out, "  harmonic   level dBc      +-   amplitude uV\n");
  for (int k = 2; k <= h.harmonics; ++k) {
    AppendF(out, "  %8d %11.2f %7.2f %14.3f\n", k, LevelDbc(h.amplitude[k], h.amplitude[1]),
            LevelUncertaintyDb(h.amplitude[k], h.amplitudeSigma[k]),
            h.amplitude[k] * kVoltsPerCode * 1e6);
  }
}

void TableFit(OutFile& out) {
  const SineFit& f = run.fit;
  if (run.threeParameter)
    AppendF(out, "fit: three-parameter at the given frequency\n");
  else
    AppendF(out, "fit: four-parameter, %d steps\n", f.steps);
  AppendF(out, "frequency %.7f Hz +- %.2g\n", f.frequency, f.frequencySigma);
  AppendF(out, "amplitude %.6f V +- %.2g (%.2f codes)\n", f.amplitude * kVoltsPerCode,
          f.amplitudeSigma * kVoltsPerCode, f.amplitude);
  AppendF(out, "offset %.6f V +- %.2g\n", f.offset * kVoltsPerCode, f.offsetSigma * kVoltsPerCode);
  AppendF(out, "phase %.6f rad +- %.2g at time 0\n", f.phase, f.phaseSigma);
  AppendF(out, "residual %.3f codes RMS (%.2f uV)\n", f.residualRms,
          f.residualRms * kVoltsPerCode * 1e6);
  AppendF(out, "SINAD %.2f dB +- %.2f\n", run.sinad, run.noiseDb);
  AppendF(out, "ENOB %.3f bits +- %.3f (N - log2(noise / (1 code / sqrt 12)))\n", run.enob,
          run.noiseBits);
  AppendF(out, "ENOB from SINAD %.3f bits +- %.3f ((SINAD - 1.76) / 6.02)\n", run.enobSinad,
          run.noiseBits);
}

void Table(OutFile& out) {
  AppendF(out,
          "readings fitted %zu over %.3f s (%.1f a second), time-outs %llu, clipped %llu, "
          "left out %llu (%s)\n",
          run.seconds.size(), run.span, run.rate, static_cast<unsigned long long>(run.timeouts),
          static_cast<unsigned long long>(run.clipped),
          static_cast<unsigned long long>(run.leftOut),
          run.byConversions ? "interrupted, after one that was, or the first" : "after a gap");
  if (run.beyond)
    AppendF(out, "readings beyond the record's room, not kept: %llu\n",
            static_cast<unsigned long long>(run.beyond));
  if (run.byConversions)
    AppendF(out, "instants: each reading's conversions (median reading %.3f us)\n",
            run.medianDuration * 1e6);
  else
    AppendF(out, "instants: each reading's start (the readings' ends are not known)\n");
  AppendF(out, "spacing %.3f us median, %.3f us deviation, gaps %llu\n", run.interval * 1e6,
          run.spacingSigma * 1e6, static_cast<unsigned long long>(run.gaps));
  if (!run.seconds.empty()) AppendCodeNote(out, "fits and their figures", run.exact, run.averaging);
  if (!Judged()) {
    AppendF(out, "not judged: %s\n", SineVerdictText(run.verdict));
  } else {
    TableFit(out);
    TableHarmonics(out);
    if (run.sfdrWhy)
      AppendF(out, "SFDR not judged: %s\n", run.sfdrWhy);
    else
      AppendF(out, "SFDR %.2f dB, the largest spur at %.3f Hz (%s window)\n", run.sfdr,
              run.spur.frequency, kSpectrumWindow);
  }
  if (run.coherentCount > 0) {
    AppendF(out, "coherent test frequencies for %zu readings at %.3f a second:", run.seconds.size(),
            run.options->rate > 0 ? run.options->rate : run.rate);
    for (int i = 0; i < run.coherentCount; ++i)
      AppendF(out, " %.6f Hz (%llu periods)", run.coherent[i],
              static_cast<unsigned long long>(run.coherentPeriods[i]));
    AppendF(out, "\n");
  }
}

nlohmann::json JsonFit() {
  const SineFit& f = run.fit;
  return {{"method", run.threeParameter ? "three-parameter" : "four-parameter"},
          {"steps", f.steps},
          {"frequency_hz", f.frequency},
          {"frequency_sigma_hz", f.frequencySigma},
          {"amplitude_volts", f.amplitude * kVoltsPerCode},
          {"amplitude_sigma_volts", f.amplitudeSigma * kVoltsPerCode},
          {"amplitude_codes", f.amplitude},
          {"offset_volts", f.offset * kVoltsPerCode},
          {"offset_sigma_volts", f.offsetSigma * kVoltsPerCode},
          {"phase_radians", f.phase},
          {"phase_sigma_radians", f.phaseSigma},
          {"residual_rms_codes", f.residualRms}};
}

nlohmann::json JsonHarmonics() {
  nlohmann::json levels = nlohmann::json::array();
  const HarmonicFit& h = run.harmonics;
  for (int k = 2; HarmonicsFitted() && k <= h.harmonics; ++k) {
    levels.push_back({{"harmonic", k},
                      {"level_dbc", LevelDbc(h.amplitude[k], h.amplitude[1])},
                      {"level_sigma_db", LevelUncertaintyDb(h.amplitude[k], h.amplitudeSigma[k])},
                      {"amplitude_volts", h.amplitude[k] * kVoltsPerCode}});
  }
  return levels;
}

void Json(nlohmann::json& doc) {
  doc["readings"] = run.seconds.size();
  doc["timeouts"] = run.timeouts;
  doc["clipped"] = run.clipped;
  doc["left_out"] = run.leftOut;
  doc["beyond_room"] = run.beyond;
  doc[kExactKey] = run.exact;
  doc["timing"] = {{"instants", run.byConversions ? "conversions" : "starts"},
                   {"median_duration_seconds", run.medianDuration},
                   {"interval_seconds", run.interval},
                   {"spacing_sigma_seconds", run.spacingSigma},
                   {"gaps", run.gaps},
                   {"span_seconds", run.span},
                   {"readings_per_second", run.rate},
                   {"paced", run.options->rate > 0}};
  doc["judged"] = Judged();
  if (!Judged()) doc["not_judged"] = SineVerdictText(run.verdict);
  nlohmann::json coherent = nlohmann::json::array();
  for (int i = 0; i < run.coherentCount; ++i)
    coherent.push_back({{"frequency_hz", run.coherent[i]}, {"periods", run.coherentPeriods[i]}});
  doc["coherent_frequencies"] = coherent;
  if (!Judged()) return;
  doc["fit"] = JsonFit();
  doc["sinad_db"] = run.sinad;
  doc["enob_bits"] = run.enob;
  doc["enob_sinad_bits"] = run.enobSinad;
  doc["noise_sigma_db"] = run.noiseDb;
  doc["noise_sigma_bits"] = run.noiseBits;
  if (HarmonicsFitted()) {
    doc["snr_db"] = run.snr;
    doc["thd_dbc"] = run.thd;
    doc["largest_harmonic"] = run.largest;
  }
  doc["harmonics"] = JsonHarmonics();
  if (run.sfdrWhy)
    doc["sfdr"] = {{"judged", false}, {"why", run.sfdrWhy}};
  else
    doc["sfdr"] = {{"judged", true},
                   {"sfdr_db", run.sfdr},
                   {"spur_hz", run.spur.frequency},
                   {"window", kSpectrumWindow}};
}

// The first three periods of readings with the fit through them (or the
// whole record when it is shorter), at most kPlotColumns readings.
void ReadingsPanel(OutFile& out, std::vector<double>& x, std::vector<double>& y,
                   std::vector<double>& fx, std::vector<double>& fy) {
  const double shown = run.fit.frequency > 0 ? 3 / run.fit.frequency : run.span;
  const double from = run.seconds.empty() ? 0 : run.seconds.front();
  size_t last = 0;
  while (last < run.seconds.size() && run.seconds[last] - from <= shown) ++last;
  size_t every = std::max<size_t>(1, last / kPlotColumns);
  for (size_t i = 0; i < last; i += every) {
    x.push_back(run.seconds[i] - from);
    y.push_back(run.codes[i] * kVoltsPerCode);
  }
  for (int c = 0; Judged() && c <= kPlotColumns; ++c) {
    double t = from + shown * c / kPlotColumns;
    fx.push_back(t - from);
    fy.push_back(SineAt(run.fit, t) * kVoltsPerCode);
  }
  ChartSeries series[] = {
      {x.data(), y.data(), static_cast<int>(x.size()), "#1f5fbf", true, nullptr, nullptr,
       "readings"},
      {fx.data(), fy.data(), static_cast<int>(fx.size()), "#bf5f1f", false, nullptr, nullptr,
       "fitted sine"},
  };
  ChartPanel panel{"readings and the fit", "time (s)", "volts", false, false, 70, 330, 1, 0};
  DrawPanel(out, panel, series, 2);
}

// The residual's extremes in each of kPlotColumns stretches of the record.
void ResidualPanel(OutFile& out, std::vector<double>& x, std::vector<double>& low,
                   std::vector<double>& high) {
  const size_t n = run.seconds.size();
  const size_t columns = std::min<size_t>(n, kPlotColumns);
  for (size_t c = 0; Judged() && c < columns; ++c) {
    size_t begin = n * c / columns, end = n * (c + 1) / columns;
    double lo = 0, hi = 0;
    for (size_t i = begin; i < end; ++i) {
      double r = run.codes[i] - SineAt(run.fit, run.seconds[i]);
      lo = i == begin ? r : std::min(lo, r);
      hi = i == begin ? r : std::max(hi, r);
    }
    x.push_back(run.seconds[begin] - run.seconds.front());
    low.push_back(lo);
    high.push_back(hi);
  }
  ChartSeries series[] = {
      {x.data(), high.data(), static_cast<int>(x.size()), "#1f5fbf", false, nullptr, nullptr,
       "residual, highest"},
      {x.data(), low.data(), static_cast<int>(x.size()), "#7fa7e0", false, nullptr, nullptr,
       "residual, lowest"},
  };
  ChartPanel panel{"residual against time", "time (s)", "codes", false, false, 420, 680, -1, 1};
  DrawPanel(out, panel, series, 2);
}

void HarmonicsPanel(OutFile& out, std::vector<double>& x, std::vector<double>& y) {
  const HarmonicFit& h = run.harmonics;
  for (int k = 2; HarmonicsFitted() && k <= h.harmonics; ++k) {
    x.push_back(k);
    y.push_back(LevelDbc(h.amplitude[k], h.amplitude[1]));
  }
  ChartSeries series[] = {{x.data(), y.data(), static_cast<int>(x.size()), "#2a2", true, nullptr,
                           nullptr, "harmonic level"}};
  ChartPanel panel{"harmonic levels", "harmonic", "dBc", false, false, 770, 1030, -140, -60};
  DrawPanel(out, panel, series, 1);
}

void Plot(OutFile& out, const char* footer) {
  std::vector<double> a, b, c, d;
  BeginChart(out, 1100, "sine test");
  ReadingsPanel(out, a, b, c, d);
  a.clear(), b.clear(), c.clear();
  ResidualPanel(out, a, b, c);
  a.clear(), b.clear();
  HarmonicsPanel(out, a, b);
  EndChart(out, 1100, footer);
}

// The figure a limit names, or false when the record cannot give it.
bool Figure(const std::string& name, double& value) {
  if (!Judged()) return false;
  if (name == "sinad") value = run.sinad;
  if (name == "enob") value = run.enob;
  if (name == "enob_sinad") value = run.enobSinad;
  if (name == "frequency") value = run.fit.frequency;
  if (name == "amplitude") value = run.fit.amplitude * kVoltsPerCode;
  if (name == "snr" || name == "thd") {
    if (!HarmonicsFitted()) return false;
    value = name == "snr" ? run.snr : run.thd;
  }
  if (name == "sfdr") {
    if (run.sfdrWhy) return false;
    value = run.sfdr;
  }
  return true;
}

// Why the record cannot give the figure a limit names.
const char* LimitWhy(const std::string& name) {
  if (!Judged()) return SineVerdictText(run.verdict);
  if (name == "sfdr" && run.sfdrWhy) return run.sfdrWhy;
  return "no harmonic below half the reading rate";
}

// A limit on a figure the record cannot give is neither passed nor failed:
// it is not judged, and the run's status says so.
void JudgeLimit(Verdicts& v, const FigureLimit& limit) {
  double value = 0;
  if (Figure(limit.name, value)) {
    Judge(v, limit, "", value);
    EndLimit(v, limit);
    return;
  }
  LimitNotJudged(v, limit, LimitWhy(limit.name));
}

bool Answers() {
  return Judged();
}

}  // namespace

const Analysis kSineAnalysis = {Start,      Add,     Finish,  Table, Json, Plot,
                                JudgeLimit, nullptr, Answers, true,  false};
