// q47_scope_measure: q47-sim scope in a pseudo-terminal (80x24 unless
// --size) behind links
// of set speeds (fast, 11,520 and 960 bytes/s; bench/link.h), measured side
// by side in one run against the simulated board's bus. For each averaging
// count and link: the view's own readings a second (its figure of each
// one-second block, read off the screen) against the bus's ideal and against
// GetConv alone in this process; bytes a second to the terminal; and how
// long the picture takes to show a key's effect (P to "paused" on the title
// row), the bound on how far the chart is behind; with --alike, how alike
// two screens of the chart 0.6 s apart are (a periodic input triggered
// stands still). Nothing is asserted.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bus_ideal.h"
#include "bench/link.h"
#include "board/board.h"
#include "config/settings.h"
#include "testing/settings_file.h"
#include "testing/temp_dir.h"

namespace {

struct Options {
  std::vector<unsigned> averagings = {1, 16};
  std::vector<unsigned> links = {0, 11520, 960};
  int windows = 5;  // one-second blocks read each run
  int keys = 3;     // pauses timed
  std::string locale = "C.UTF-8";
  std::string first;  // keys typed before measuring ("------" for 0.1 s across)
  int columns = 80;
  int rows = 24;
  std::string program = Q47_SIM_PATH;  // another build's q47-sim, for runs side by side
  int alike = 0;                       // pairs of screens 0.6 s apart compared
};

struct Result {
  unsigned rate;
  bool ok = false;
  std::vector<double> readingsPerSecond;
  double bytesPerSecond = 0;
  double worstKeyMs = 0;
  double board = 0;           // GetConv alone
  std::vector<double> alike;  // of each pair, the chart's cells alike
};

// The chart's cells (columns 12 to 24 from the right edge, rows 2 to 4 from
// the bottom), one string per screen.
std::string ChartCells(const Term& t) {
  std::string cells;
  for (int row = 2; row <= t.rows - 4; ++row)
    for (int column = 12; column <= t.columns - 25; ++column)
      cells += CellText(t, column, row) + '\n';
  return cells;
}

// Of the cells either screen draws in, the share the two draw the same.
double Alike(const std::string& a, const std::string& b) {
  int either = 0, same = 0;
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    size_t ai = a.find('\n', i), bj = b.find('\n', j);
    std::string ca = a.substr(i, ai - i), cb = b.substr(j, bj - j);
    if (ca != " " || cb != " ") {
      ++either;
      same += ca == cb;
    }
    i = ai + 1;
    j = bj + 1;
  }
  return either ? static_cast<double>(same) / either : 0.0;
}

// Sets the program-wide settings and starts the board in this process, so each call measures with
// its own averaging count. It returns 0 when ADInit fails, which Print shows as a share of 0.
double BoardAloneRate(unsigned averaging) {
  settings.adc = 600;
  settings.controlCode = 0;
  settings.averaging = averaging;
  if (!ADInit(600, 0)) return 0;
  MeasureClock::time_point start = MeasureClock::now();
  long readings = 0;
  while (MeasureClock::now() - start < std::chrono::milliseconds(500)) {
    // Ten conversions go between two looks at the clock, which keeps the clock's own cost small
    // beside them.
    for (int i = 0; i < 10; ++i) GetConv();
    readings += 10;
  }
  // Divides by the time really taken, as the last batch runs past 500 ms: 5100 readings in 0.51 s
  // give 10000 a second.
  return readings / std::chrono::duration<double>(MeasureClock::now() - start).count();
}

// The "Readings/s" figure, the panel's sixth line (column 57, row 20 of an
// 80x24 window); -1 when not shown yet.
double ReadingsFigure(const Term& t) {
  int column = t.columns - 23, row = t.rows - 4;
  if (TextAt(t, column, row, 10) != "Readings/s") return -1;
  std::string value = TextAt(t, column + 10, row, 11);
  if (value.find_first_not_of(' ') == std::string::npos) return -1;
  return std::atof(value.c_str());
}

bool Paused(const Term& t, bool paused) {
  return (TextAt(t, t.columns - 5, 1, 6) == "paused") == paused;
}

void Run(Result& r, const Options& o, unsigned averaging) {
  std::string dir = MakeTempDir("q47-scope-measure-");
  Link link;
  link.columns = o.columns;
  link.rows = o.rows;
  if (dir.empty() ||
      !WriteFileBytes(dir + "/" + kSettingsFileName, SettingsFileText(600, averaging)) ||
      !StartLink(link, r.rate, {o.program, "scope"}, dir, {"LC_ALL=" + o.locale})) {
    std::fprintf(stderr, "q47_scope_measure: cannot start q47-sim scope\n");
    return;
  }
  const Term& t = link.term;
  if (!PumpUntil(
          link, [&] { return ReadingsFigure(t) > 0; }, 60000)) {
    std::fprintf(stderr, "q47_scope_measure: no figures at %u B/s\n%s", r.rate,
                 ScreenDump(t).c_str());
    StopLink(link, 0);
    RemoveTempDir(dir);
    return;
  }
  if (!o.first.empty()) {
    SendKeys(link, o.first);
    PumpFor(link, 2500);  // a first block after the keys
  }
  MeasureClock::time_point start = MeasureClock::now();
  unsigned long long bytes = t.bytesRead;
  for (int i = 0; i < o.windows; ++i) {
    PumpFor(link, 1000);
    r.readingsPerSecond.push_back(ReadingsFigure(t));
  }
  double seconds = std::chrono::duration<double>(MeasureClock::now() - start).count();
  r.bytesPerSecond = (t.bytesRead - bytes) / seconds;
  for (int i = 0; i < o.alike; ++i) {
    std::string first = ChartCells(t);
    PumpFor(link, 600);
    r.alike.push_back(Alike(first, ChartCells(t)));
    PumpFor(link, 200);
  }
  r.ok = true;
  for (int i = 0; i < 2 * o.keys && r.ok; ++i) {
    MeasureClock::time_point sent = MeasureClock::now();
    SendKeys(link, "p");
    bool paused = i % 2 == 0;
    r.ok = PumpUntil(
        link, [&] { return Paused(t, paused); }, 60000);
    double ms = std::chrono::duration<double, std::milli>(MeasureClock::now() - sent).count();
    r.worstKeyMs = std::max(r.worstKeyMs, ms);
    PumpFor(link, 300);
  }
  SendKeys(link, "q");
  StopLink(link, 10000);
  RemoveTempDir(dir);
}

// Sorts its own copy, so the caller's samples keep their order. An even number of values gives the
// upper of the middle two: 1, 2, 3, 4 gives 3. No samples, as after a failed start, give 0.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Each item gives one value, in order: "fast,960" becomes 0 and 960. Text that is not a number
// also becomes 0, and so does an empty item, so "960," gives 960 and 0.
std::vector<unsigned> ParseList(const char* text) {
  std::vector<unsigned> values;
  std::string s = text;
  size_t at = 0;
  while (at <= s.size()) {
    size_t comma = s.find(',', at);
    std::string item = s.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    values.push_back(item == "fast" ? 0 : static_cast<unsigned>(std::atoi(item.c_str())));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return values;
}

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool more = i + 1 < argc;
    if (a == "--averaging" && more) {
      o.averagings = ParseList(argv[++i]);
    } else if (a == "--links" && more) {
      o.links = ParseList(argv[++i]);
    } else if (a == "--windows" && more) {
      o.windows = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--keys" && more) {
      o.keys = std::max(0, std::atoi(argv[++i]));
    } else if (a == "--first" && more) {
      o.first = argv[++i];
    } else if (a == "--program" && more) {
      o.program = argv[++i];
    } else if (a == "--size" && more) {
      if (std::sscanf(argv[++i], "%dx%d", &o.columns, &o.rows) != 2 || o.columns < 80 ||
          o.rows < 24)
        return false;
    } else if (a == "--alike" && more) {
      o.alike = std::max(0, std::atoi(argv[++i]));
    } else if (a == "--locale" && more) {
      o.locale = argv[++i];
    } else {
      return false;
    }
  }
  return !o.averagings.empty() && !o.links.empty();
}

void Print(unsigned averaging, const std::vector<Result>& results) {
  std::printf("averaging %u, ideal %.0f readings/s\n%-34s", averaging,
              IdealReadingsPerSecond(averaging), "");
  for (const Result& r : results) {
    if (r.rate) {
      std::printf("%12u B/s", r.rate);
    } else {
      std::printf("%16s", "fast");
    }
  }
  std::printf("\n");
  auto row = [&](const char* label, auto value, const char* format) {
    std::printf("%-34s", label);
    for (const Result& r : results) std::printf(format, value(r));
    std::printf("\n");
  };
  row(
      "readings/s (view's figure, median)",
      [](const Result& r) { return Median(r.readingsPerSecond); }, "%16.0f");
  row(
      "  share of the bus ideal",
      [&](const Result& r) {
        return Median(r.readingsPerSecond) / IdealReadingsPerSecond(averaging);
      },
      "%16.3f");
  row(
      "  share of GetConv alone",
      [](const Result& r) { return r.board > 0 ? Median(r.readingsPerSecond) / r.board : 0.0; },
      "%16.3f");
  row(
      "bytes/s to the terminal", [](const Result& r) { return r.bytesPerSecond; }, "%16.0f");
  row(
      "P to \"paused\" shown, worst (ms)", [](const Result& r) { return r.worstKeyMs; }, "%16.0f");
  row(
      "screens 0.6 s apart alike, median", [](const Result& r) { return Median(r.alike); },
      "%16.3f");
  row(
      "  the least alike",
      [](const Result& r) {
        return r.alike.empty() ? 0.0 : *std::min_element(r.alike.begin(), r.alike.end());
      },
      "%16.3f");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) {
    std::fprintf(
        stderr,
        "usage: q47_scope_measure [--averaging 1,16] [--links fast,11520,960]\n"
        "                         [--windows K] [--keys N] [--locale C.UTF-8] [--first KEYS]\n"
        "                         [--size COLUMNSxROWS] [--program Q47_SIM] [--alike N]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  bool ok = true;
  for (unsigned averaging : o.averagings) {
    std::vector<Result> results;
    for (unsigned rate : o.links) {
      Result r;
      r.rate = rate;
      r.board = BoardAloneRate(averaging);
      Run(r, o, averaging);
      ok = ok && r.ok;
      results.push_back(r);
    }
    Print(averaging, results);
  }
  return ok ? 0 : 1;
}
