// scan: the codes of the input being read, in order; a new input in the
// stream closes the row of the one before.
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
#include "characterise/settling.h"

namespace {

struct ScanRow {
  int channel;
  int subChannel;
  int averaging;
  uint64_t timeouts;
  InputScan figures;
};

struct ScanRun {
  std::vector<int> codes;  // of the input being read; reserved before the first reading
  ScanRow rows[kMaxInputs];
  int rowCount;
  bool open;
};

ScanRun run;

void CloseRow() {
  if (!run.open) return;
  ScanRow& row = run.rows[run.rowCount - 1];
  row.figures = ScanFigures(run.codes.data(), static_cast<int>(run.codes.size()));
  row.timeouts = run.codes.size() - static_cast<uint64_t>(row.figures.readings);
  run.open = false;
}

void Start(const CharOptions& o) {
  run.codes.clear();
  run.codes.reserve(o.from ? 0 : o.readings);
  run.rowCount = 0;
  run.open = false;
}

void Add(const CharReading& r) {
  ScanRow* last = run.open ? &run.rows[run.rowCount - 1] : nullptr;
  if (!last || last->channel != r.channel || last->subChannel != r.subChannel) {
    CloseRow();
    if (run.rowCount == kMaxInputs) return;  // a file with more is cut here
    run.rows[run.rowCount++] = ScanRow{r.channel, r.subChannel, r.averaging, 0, {}};
    run.codes.clear();
    run.open = true;
  }
  run.codes.push_back(r.code);
}

void Finish() {
  CloseRow();
}

void FlagsText(unsigned flags, char* text, size_t size) {
  std::snprintf(text, size, "%s%s%s", flags & kFlagOpen ? " open" : "",
                flags & kFlagShorted ? " shorted" : "", flags & kFlagClipped ? " clipped" : "");
}

double MeanVolts(const ScanRow& r) {
  return VoltsOfCode(r.figures.meanCode);
}

void Table(OutFile& out) {
  AppendF(out,
          "input   mean V     sigma uV  sigma codes  p2p uV  nfres   first readings (codes off)  "
          "settled after  flags\n");
  for (int i = 0; i < run.rowCount; ++i) {
    const ScanRow& r = run.rows[i];
    const InputScan& f = r.figures;
    char first[64] = "", flags[40];
    for (int k = 0; k < f.firstCount; ++k) {
      size_t at = std::strlen(first);
      std::snprintf(first + at, sizeof first - at, " %+.1f", f.first[k]);
    }
    FlagsText(f.flags, flags, sizeof flags);
    AppendF(out, "%d/%-2d %10.6f %11.2f %12.3f %7.1f %6.2f  %-27s %5d readings %s\n", r.channel,
            r.subChannel, MeanVolts(r), f.sigmaCodes * kVoltsPerCode * 1e6, f.sigmaCodes,
            f.peakToPeakCodes * kVoltsPerCode * 1e6, f.noiseFree, first, f.settleReadings, flags);
  }
}

void Json(nlohmann::json& doc) {
  nlohmann::json rows = nlohmann::json::array();
  for (int i = 0; i < run.rowCount; ++i) {
    const ScanRow& r = run.rows[i];
    const InputScan& f = r.figures;
    nlohmann::json first = nlohmann::json::array();
    for (int k = 0; k < f.firstCount; ++k) first.push_back(f.first[k]);
    nlohmann::json flags = nlohmann::json::array();
    if (f.flags & kFlagOpen) flags.push_back("open");
    if (f.flags & kFlagShorted) flags.push_back("shorted");
    if (f.flags & kFlagClipped) flags.push_back("clipped");
    rows.push_back({{"channel", r.channel},
                    {"sub_channel", r.subChannel},
                    {"averaging", r.averaging},
                    {"readings", f.readings},
                    {"timeouts", r.timeouts},
                    {"mean_volts", MeanVolts(r)},
                    {"mean_code", f.meanCode},
                    {"sigma_volts", f.sigmaCodes * kVoltsPerCode},
                    {"sigma_codes", f.sigmaCodes},
                    {"peak_to_peak_volts", f.peakToPeakCodes * kVoltsPerCode},
                    {"peak_to_peak_codes", f.peakToPeakCodes},
                    {"noise_free_resolution_bits", f.noiseFree},
                    {"first_readings_codes_off", first},
                    {"settled_after_readings", f.settleReadings},
                    {"flags", flags}});
  }
  doc["inputs"] = rows;
}

// The 4 x 16 grid: one cell per input, its sigma in codes and its flags,
// red when flagged, empty when not scanned.
void Plot(OutFile& out, const char* footer) {
  constexpr double kCell = 54, kLeft = 110, kTop = 80;
  BeginChart(out, 420, "scan: every input's noise and settling");
  for (int s = 0; s < 16; ++s) {
    char label[8];
    std::snprintf(label, sizeof label, "%d", s);
    ChartText(out, kLeft + kCell * (s + 0.5), kTop - 8, label, 12, "middle");
  }
  for (int c = 0; c < 4; ++c) {
    char label[16];
    std::snprintf(label, sizeof label, "channel %d", c);
    ChartText(out, kLeft - 8, kTop + kCell * (c + 0.6), label, 12, "end");
  }
  for (int i = 0; i < run.rowCount; ++i) {
    const ScanRow& r = run.rows[i];
    if (r.channel > 3) continue;
    const InputScan& f = r.figures;
    double x = kLeft + kCell * r.subChannel, y = kTop + kCell * r.channel;
    AppendF(out,
            "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\" "
            "stroke=\"white\"/>\n",
            x, y, kCell, kCell, f.flags ? "#f4b6b6" : "#cfe3f7");
    char text[40];
    std::snprintf(text, sizeof text, f.sigmaCodes < 100 ? "%.2f" : "%.0f", f.sigmaCodes);
    ChartText(out, x + kCell / 2, y + 22, text, 12, "middle");
    std::snprintf(text, sizeof text, "%s%s%s", f.flags & kFlagOpen ? "O" : "",
                  f.flags & kFlagShorted ? "S" : "", f.flags & kFlagClipped ? "C" : "");
    ChartText(out, x + kCell / 2, y + 40, text, 12, "middle");
  }
  ChartText(out, kLeft, kTop + 4 * kCell + 30,
            "sub-channels across; in each cell sigma in codes, and O open, S shorted, C clipped",
            12, "start");
  EndChart(out, 420, footer);
}

double FigureOf(const ScanRow& r, const char* name) {
  std::string n = name;
  if (n == "mean") return MeanVolts(r);
  if (n == "sigma") return r.figures.sigmaCodes * kVoltsPerCode;
  if (n == "p2p") return r.figures.peakToPeakCodes * kVoltsPerCode;
  if (n == "nfres") return r.figures.noiseFree;
  return r.figures.settleReadings;
}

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

const Analysis kScanAnalysis = {Start, Add, Finish, Table, Json, Plot, JudgeLimit, nullptr};
