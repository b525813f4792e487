// Capture's analysis: every input's histogram and timeline, its summary,
// the timing of the readings, the JSON document's figures, the plot and
// the limits on each input's statistics.
#include <memory>

#include "capture/limits.h"
#include "capture/plot.h"
#include "capture/report.h"
#include "capture/stats.h"
#include "capture/summary_json.h"
#include "capture/timeline.h"
#include "characterise/analysis.h"

namespace {

// What is kept of each input: its histogram and its timeline.
struct InputRecord {
  Input input;
  uint32_t averaging;  // of its first reading, once it has one
  CaptureStats stats;
  Timeline timeline;
  CaptureSummary summary;
};

constexpr int kChannels = 4;
constexpr int kSubChannels = 16;

struct CaptureAnalysis {
  const CharOptions* options;
  RunRecord record;
  // Not zeroed as a whole: an input's record is reset when it is given one.
  std::unique_ptr<InputRecord[]> records;
  int recordCount;
  int slot[kChannels][kSubChannels];  // the record of each input, -1 for none yet
  // The records in the order of the inputs read, one each.
  const InputRecord* shown[kMaxInputs];
  int shownCount;
};

CaptureAnalysis run;  // kept out of the stack: the histograms are large

bool Valid(int channel, int subChannel) {
  return channel >= 0 && channel < kChannels && subChannel >= 0 && subChannel < kSubChannels;
}

// The record of an input, made (and reset) the first time it is asked for.
InputRecord* RecordOf(int channel, int subChannel, int averaging) {
  if (!Valid(channel, subChannel)) return nullptr;
  int& slot = run.slot[channel][subChannel];
  if (slot < 0) {
    if (run.recordCount == kMaxInputs) return nullptr;
    slot = run.recordCount++;
    InputRecord& r = run.records[slot];
    r.input = Input{channel, subChannel};
    r.averaging = static_cast<uint32_t>(averaging);
    ResetCaptureStats(r.stats);
    ResetTimeline(r.timeline);
  }
  return &run.records[slot];
}

void Start(const CharOptions& options, const InputList& inputs) {
  run.options = &options;
  run.records.reset(new InputRecord[kMaxInputs]);
  run.recordCount = 0;
  for (auto& channel : run.slot)
    for (int& slot : channel) slot = -1;
  // The inputs a board run reads get their records now, not at their first
  // reading in the middle of the run.
  for (int i = 0; i < inputs.count; ++i)
    RecordOf(inputs.inputs[i].channel, inputs.inputs[i].subChannel, 0);
}

void Add(const CharReading& r) {
  InputRecord* record = RecordOf(r.channel, r.subChannel, r.averaging);
  if (!record) return;
  if (record->stats.readings == 0 && record->stats.timeouts == 0) record->averaging = r.averaging;
  AddExactReading(record->stats, r.code, r.exactCode, r.digitalInput);
  AddToTimeline(record->timeline, r.seconds, r.code, r.digitalInput);
}

// The run's input as the reports name it.
CaptureInput InputOf(const InputRecord& r) {
  uint32_t averaging =
      r.stats.readings || r.stats.timeouts ? r.averaging : run.record.setup->averaging;
  if (averaging == 0) averaging = 1;  // none known: a file without a reading
  return CaptureInput{run.record.setup->adc, r.input.channel, r.input.subChannel, averaging};
}

// Every input read, in the order of the setup; one without a reading is
// summarised empty, and a file without any stands for the input asked (or
// 0/0).
void Finish(const RunRecord& record) {
  run.record = record;
  run.shownCount = 0;
  InputList inputs = record.setup->inputs;
  if (inputs.count == 0) inputs = run.options->inputs;  // a file without a reading: the one asked
  for (int i = 0; i < inputs.count; ++i)
    if (inputs.inputs[i].channel < 0 || inputs.inputs[i].subChannel < 0)
      inputs.inputs[i] = Input{0, 0};
  for (int i = 0; i < inputs.count && run.shownCount < kMaxInputs; ++i) {
    InputRecord* r = RecordOf(inputs.inputs[i].channel, inputs.inputs[i].subChannel,
                              static_cast<int>(record.setup->averaging));
    if (!r) continue;
    r->summary = Summarize(r->stats);
    run.shown[run.shownCount++] = r;
  }
}

void Table(OutFile& out) {
  double seconds = static_cast<double>(run.record.timing->lastNs) / 1e9;
  for (int i = 0; i < run.shownCount; ++i) {
    if (i) Append(out, "\n");
    const InputRecord& r = *run.shown[i];
    WriteSummary(out, InputOf(r), r.stats, r.summary, seconds);
  }
  Append(out, "\n");
  WriteTiming(out, *run.record.timing, run.options->rate);
}

bool Covers(const Limit& limit, const InputRecord& r) {
  return LimitCovers(limit, r.input.channel, r.input.subChannel);
}

// Each limit on every input it covers: a line each (after a blank line),
// an entry each in the JSON.
void JudgeOwn(Verdicts& v) {
  const CharOptions& o = *run.options;
  if (o.limitCount > 0 && v.out) Append(*v.out, "\n");
  for (int i = 0; i < run.shownCount; ++i) {
    const InputRecord& r = *run.shown[i];
    if (v.out) {
      v.failed +=
          WriteLimits(*v.out, o.limits, o.limitCount, InputOf(r), run.shownCount > 1, r.summary);
      continue;
    }
    for (int l = 0; l < o.limitCount; ++l) {
      if (!Covers(o.limits[l], r)) continue;
      v.failed += !LimitPasses(o.limits[l], r.summary);
      if (v.json) v.json->push_back(LimitJson(o.limits[l], r.input, r.summary));
    }
  }
}

// The limits that failed, over every input they cover.
int FailedLimits() {
  Verdicts verdicts{nullptr, nullptr, 0, 0, 0};
  JudgeOwn(verdicts);
  return verdicts.failed;
}

void Json(nlohmann::json& doc) {
  const CharOptions& o = *run.options;
  const RunRecord& r = run.record;
  doc["timing"] = TimingJson(*r.timing, o.rate);
  doc["run"] = EndingJson(r.ending, r.signal, r.taken, r.planned, o.from ? 0.0 : o.seconds);
  nlohmann::json inputs = nlohmann::json::array();
  for (int i = 0; i < run.shownCount; ++i)
    inputs.push_back(InputJson(run.shown[i]->input, run.shown[i]->summary));
  doc["inputs"] = inputs;
  doc["verdict"] = o.limitCount == 0 ? "none" : FailedLimits() ? "FAIL" : "PASS";
}

void Plot(OutFile& out, const char*) {
  auto panels = std::make_unique<PlotPanel[]>(static_cast<size_t>(run.shownCount));
  for (int i = 0; i < run.shownCount; ++i) {
    const InputRecord& r = *run.shown[i];
    panels[i] = PlotPanel{InputOf(r), &r.stats, r.summary, &r.timeline};
  }
  const CharOptions& o = *run.options;
  WritePlot(out, panels.get(), run.shownCount,
            PlotFacts{run.record.program, StartedText(), o.limits, o.limitCount, o.plotLog});
}

}  // namespace

const Analysis kCaptureAnalysis = {Start,   Add,      Finish,  Table, Json, Plot,
                                   nullptr, JudgeOwn, nullptr, false, true};
