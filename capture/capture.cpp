/*
 * Takes one capture from its options to its exit status, with readings from the board or from a
 * file captured earlier. On both paths each row goes into the record of its input, a histogram and
 * a timeline, and unless a step fails first both end in Finish, which completes the outputs and
 * works out the status. The functions share the one static `run`, so its options and setup have to
 * be filled in before the steps that rely on them.
 */
#include "capture/capture.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "board/board.h"
#include "board/ports.h"
#include "capture/capture_file.h"
#include "capture/csv.h"
#include "capture/options.h"
#include "capture/outputs.h"
#include "capture/plot.h"
#include "capture/progress.h"
#include "capture/reading_loop.h"
#include "capture/report.h"
#include "capture/stats.h"
#include "capture/summary_json.h"
#include "capture/timeline.h"

namespace {

// What is kept of each input: its histogram and its timeline.
struct InputRecord {
  CaptureStats stats;
  Timeline timeline;
};

// State of the one run, which the callbacks use too: they leave their context pointer unused.
// `end` means nothing until Finish sets it.
struct CaptureRun {
  CaptureOptions options;
  BoardSetup setup;
  Outputs outputs;
  Progress progress;
  std::unique_ptr<InputRecord[]> records;  // one per input of the setup
  LoopResult result;
  RunEnd end;        // how the run ended, for the status the report states
  char program[64];  // "q47-sim capture 1.0"
};

// Kept out of the stack: the buffers and histograms are large.
CaptureRun run;

void PrintUsage(const char* program) {
  char text[4096];
  CaptureUsage(program, text, sizeof text);
  WriteAllTo(STDOUT_FILENO, text, std::strlen(text));
}

// Joins the run-wide adc and averaging to one input. `index` counts in setup order, which is the
// order of run.records as well.
CaptureInput InputOf(int index) {
  const Input& input = run.setup.inputs.inputs[index];
  return CaptureInput{run.setup.adc, input.channel, input.subChannel, run.setup.averaging};
}

void MakeRecords() {
  // Not zeroed here: Reset touches only what an input uses.
  run.records.reset(new InputRecord[static_cast<size_t>(run.setup.inputs.count)]);
  // Keep adds to whatever a record holds, so each one has to be reset before the first reading.
  for (int i = 0; i < run.setup.inputs.count; ++i) {
    ResetCaptureStats(run.records[i].stats);
    ResetTimeline(run.records[i].timeline);
  }
}

// Used for live readings and for rows read back, so both are counted by the same rules. The
// timeline takes seconds: a start of 2500000000 ns is entered as 2.5.
void Keep(int input, const CsvRow& row) {
  InputRecord& record = run.records[input];
  AddExactReading(record.stats, row.code, ExactCodeOf(row), row.digitalInput);
  AddToTimeline(record.timeline, static_cast<double>(row.startNs) / 1e9, row.code,
                row.digitalInput);
}

// One reading into the rows, the histogram and the timeline. Allocates nothing.
bool TakeReading(void*, const Reading& r) {
  const Input& input = run.setup.inputs.inputs[r.input];
  CsvRow row{r.index,
             r.startNs,
             input.channel,
             input.subChannel,
             run.setup.averaging,
             r.volts,
             r.code,
             r.digitalInput,
             r.endNs,
             r.code == kNoCode ? kUnknownSum : r.codeSum};
  // Written before it is counted: a row that PutRow refuses enters neither the histogram nor the
  // timeline.
  if (!PutRow(run.outputs, row)) return false;
  Keep(r.input, row);
  return true;
}

void WriteHeader() {
  StartRows(run.outputs,
            RowsHeader{run.program, StartedText(), run.setup.adc, run.setup.averaging,
                       &run.setup.inputs, run.options.rate},
            !run.options.noHeader);
}

void StartBar() {
  const CaptureOptions& o = run.options;
  bool rowsOnStdout = run.outputs.rowsName && run.outputs.rows.fd == STDOUT_FILENO;
  // A bar on the terminal the rows go to would be torn by them.
  bool bar = !o.quiet && isatty(STDERR_FILENO) && !(rowsOnStdout && isatty(STDOUT_FILENO));
  StartProgress(run.progress, bar, o.readings, o.seconds);
}

// The summary of every input, the timing and the ending, and the limits;
// the number of limits failed.
int WriteTextReport(OutFile& out, const CaptureSummary* summaries) {
  // Quiet leaves out the summaries and the timing, but an interruption and the limits are still
  // reported.
  const CaptureOptions& o = run.options;
  const LoopResult& r = run.result;
  double seconds = static_cast<double>(r.timing.lastNs) / 1e9;
  int count = run.setup.inputs.count;
  for (int i = 0; i < count && !o.quiet; ++i) {
    if (i) Append(out, "\n");
    WriteSummary(out, InputOf(i), run.records[i].stats, summaries[i], seconds);
  }
  if (!o.quiet) {
    Append(out, "\n");
    WriteTiming(out, r.timing, o.rate);
  }
  if (r.ending == Ending::kInterrupted)
    WriteInterrupted(out, r.taken, o.readings, static_cast<double>(r.endNs) / 1e9, o.seconds);
  int failed = 0;
  if (o.limitCount > 0) Append(out, "\n");
  for (int i = 0; i < count; ++i)
    failed += WriteLimits(out, o.limits, o.limitCount, InputOf(i), count > 1, summaries[i]);
  return failed;
}

int WriteJsonReport(OutFile& out, const CaptureSummary* summaries) {
  const CaptureOptions& o = run.options;
  const LoopResult& r = run.result;
  // A copy, so that a report already marked lost shows in the status the document states, while
  // run.end is left for Finish to settle.
  RunEnd end = run.end;
  end.outputsWritten = end.outputsWritten && !run.outputs.reportLost;
  uint64_t timeouts = 0;
  for (int i = 0; i < run.setup.inputs.count; ++i) timeouts += summaries[i].timeouts;
  nlohmann::json doc =
      RunJson(RunFacts{run.setup.adc, o.from, run.setup.averaging, &run.setup.inputs, o.rate,
                       r.taken, o.readings, timeouts, end.signal, ExitStatus(end)});
  doc["timing"] = TimingJson(r.timing, o.rate);
  doc["run"] = EndingJson(r.ending, r.signal, r.taken, o.readings, o.seconds);
  nlohmann::json inputs = nlohmann::json::array(), limits = nlohmann::json::array();
  int failed = 0;
  for (int i = 0; i < run.setup.inputs.count; ++i) {
    const Input& input = run.setup.inputs.inputs[i];
    inputs.push_back(InputJson(input, summaries[i]));
    // One entry for each limit and input it covers: two limits that both cover three inputs give
    // six entries, and `failed` counts among those six.
    for (int l = 0; l < o.limitCount; ++l) {
      if (!LimitCovers(o.limits[l], input.channel, input.subChannel)) continue;
      limits.push_back(LimitJson(o.limits[l], input, summaries[i]));
      if (!limits.back()["pass"].get<bool>()) ++failed;
    }
  }
  doc["inputs"] = inputs;
  doc["limits"] = limits;
  doc["verdict"] = o.limitCount == 0 ? "none" : failed ? "FAIL" : "PASS";
  AppendJson(out, doc);
  return failed;
}

// The JSON document or the text report; the number of limits failed.
int WriteAnyReport(OutFile& out, void* summaries) {
  const auto* s = static_cast<const CaptureSummary*>(summaries);
  return run.options.json ? WriteJsonReport(out, s) : WriteTextReport(out, s);
}

bool WritePlotFile(const CaptureSummary* summaries) {
  // No plot asked for counts as success, so it can't turn into a failed output.
  if (!run.outputs.plotName) return true;
  int count = run.setup.inputs.count;
  auto panels = std::make_unique<PlotPanel[]>(static_cast<size_t>(count));
  // The panels point into run.records instead of copying, so the records must outlive WritePlot.
  for (int i = 0; i < count; ++i)
    panels[i] =
        PlotPanel{InputOf(i), &run.records[i].stats, summaries[i], &run.records[i].timeline};
  const CaptureOptions& o = run.options;
  WritePlot(run.outputs.plot, panels.get(), count,
            PlotFacts{run.program, StartedText(), o.limits, o.limitCount, o.plotLog});
  return CloseOutput(run.outputs.plot, run.outputs.plotName);
}

// A single time-out on one input is enough for false.
bool BoardAnswered() {
  uint64_t timeouts = 0;
  for (int i = 0; i < run.setup.inputs.count; ++i) timeouts += run.records[i].stats.timeouts;
  if (timeouts == 0) return true;
  ComplainTimeouts(run.setup.adc, timeouts, run.result.ending == Ending::kBoardStopped);
  return false;
}

// The limits that failed, over every input they cover.
int FailedLimits(const CaptureSummary* summaries) {
  // Counted apart from the report, because the report states an exit status that already depends
  // on this number.
  const CaptureOptions& o = run.options;
  int failed = 0;
  for (int i = 0; i < run.setup.inputs.count; ++i) {
    const Input& input = run.setup.inputs.inputs[i];
    for (int l = 0; l < o.limitCount; ++l)
      failed += LimitCovers(o.limits[l], input.channel, input.subChannel) &&
                !LimitPasses(o.limits[l], summaries[i]);
  }
  return failed;
}

// The rows closed, the plot written, then the report, which states the
// status the run ends with.
int Finish() {
  bool filesOk = CloseRows(run.outputs);
  int count = run.setup.inputs.count;
  auto summaries = std::make_unique<CaptureSummary[]>(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) summaries[i] = Summarize(run.records[i].stats);
  // WritePlotFile stands left of the && so that the plot is written even when closing the rows
  // failed.
  filesOk = WritePlotFile(summaries.get()) && filesOk;
  bool answered = BoardAnswered();
  int signal = run.result.ending == Ending::kInterrupted ? run.result.signal : 0;
  // Filled before WriteReport, since the JSON report puts the exit status made from it into the
  // document. Whether the report itself got out is known only afterwards, so outputsWritten is set
  // a second time below.
  run.end = RunEnd{answered, filesOk, signal, FailedLimits(summaries.get()), 0};
  bool reported = true;
  WriteReport(run.outputs, WriteAnyReport, summaries.get(), reported);
  run.end.outputsWritten = filesOk && reported;
  return ExitStatus(run.end);
}

// A row read back: its input found (or added) and kept as a reading was.
bool TakeFileRow(void*, const CsvRow& row) {
  InputList& inputs = run.setup.inputs;
  // Inputs are numbered as they first appear: rows of 2/0, 1/3, 2/0 make 2/0 number 0 and 1/3
  // number 1.
  int input = FindInput(inputs, row.channel, row.subChannel);
  if (input < 0) {
    input = inputs.count++;
    inputs.inputs[input] = Input{row.channel, row.subChannel};
    ResetCaptureStats(run.records[input].stats);
    ResetTimeline(run.records[input].timeline);
  }
  // The first row's averaging stands for the whole file in the summaries.
  if (run.result.taken == 0) run.setup.averaging = row.averaging;
  AddStart(run.result.timing, row.startNs);
  if (row.endNs != kUnknownEnd) AddEnd(run.result.timing, row.startNs, row.endNs);
  ++run.result.taken;
  Keep(input, row);
  return true;
}

int Reanalyse() {
  OpenBoardPorts();  // no port is touched, but a lent privilege is given up all the same
  // Starts without inputs, because TakeFileRow adds them while the file is read.
  run.setup = BoardSetup{};
  run.setup.inputs.count = 0;
  run.setup.averaging = 1;
  run.records.reset(new InputRecord[kMaxInputs]);  // each reset when its input appears
  run.result = LoopResult{};
  ResetTiming(run.result.timing);
  FileFacts facts;
  char error[600];
  if (!ReadCaptureFile(run.options.from, facts, TakeFileRow, nullptr, error, sizeof error)) {
    Complain({error});
    return kExitUsage;
  }
  if (run.setup.inputs.count == 0) run.setup.inputs = run.options.inputs;  // an empty file
  for (int i = 0; i < run.setup.inputs.count; ++i)
    if (run.setup.inputs.inputs[i].channel < 0) run.setup.inputs.inputs[i] = Input{0, 0};
  run.setup.adc = facts.adc;
  // The file's rate replaces the one in the options, as the timing has to be judged by the rate
  // the readings were taken at.
  run.options.rate = facts.rate;
  // Possible only now, with every start added and the file's rate known.
  run.result.timing.missed = MissedDeadlines(run.result.timing, PeriodNs(facts.rate));
  run.result.endNs = run.result.timing.lastNs;
  // Opened after the whole file was read without a fault, so a malformed one leaves no output
  // begun.
  if (int status = OpenOutputs(run.outputs, run.options)) return status;
  return Finish();
}

// A nonzero status from one of the first three steps ends the run with it. MakeRecords has to
// follow them because it sizes the records by the setup's inputs.
int Capture() {
  if (int status = PrepareBoard(run.options, run.setup)) return status;
  if (int status = ProbeBoard(run.setup)) return status;
  if (int status = OpenOutputs(run.outputs, run.options)) return status;
  MakeRecords();
  WriteHeader();
  StartBar();
  RunReadings(PlanOf(run.options), run.setup, run.progress, TakeReading, nullptr, run.result);
  // Ended before Finish, as the report may go to standard error, the bar's own terminal.
  EndProgress(run.progress);
  int status = Finish();
  ReleaseStops();
  return status;
}

}  // namespace

int RunCapture(const char* program, int argc, char** argv) {
  StartMessages(program, "capture");
  std::snprintf(run.program, sizeof run.program, "%s capture %s", program, Q47_VERSION);
  UseOutFd(run.outputs.report, STDERR_FILENO);
  char error[512];
  if (!ParseCaptureOptions(argc, argv, run.options, error, sizeof error)) {
    Complain({error});
    return kExitUsage;
  }
  // Help and version return before a port, a capture file or an output is opened; help wins when
  // both are given.
  if (run.options.help) {
    PrintUsage(program);
    return kExitDone;
  }
  if (run.options.version) {
    PrintVersion();
    return kExitDone;
  }
  int status = run.options.from ? Reanalyse() : Capture();
  // `run` is static, so without this the records would stay allocated until the process exits.
  run.records.reset();
  return status;
}
