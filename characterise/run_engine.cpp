#include "characterise/run_engine.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/ports.h"
#include "capture/capture_file.h"
#include "capture/csv.h"
#include "capture/outputs.h"
#include "capture/progress.h"
#include "capture/reading_loop.h"
#include "capture/session.h"
#include "capture/stats.h"
#include "capture/timing.h"
#include "characterise/analysis.h"
#include "characterise/options.h"
#include "characterise/report_module.h"

namespace {

constexpr int kDefaultAveragings[] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
// Steps of a run: one per averaging of noise, one per input of scan.
constexpr int kMaxSteps = kMaxInputs > kMaxAveragings ? kMaxInputs : kMaxAveragings;

// One stretch of readings: capture's of every input in turn, a
// characterisation's of one input at one averaging.
struct Step {
  BoardSetup setup;
};

struct Run {
  char programVersion[64];  // "q47-sim noise 1.0", for the rows' header
  CharOptions options;
  const Analysis* analysis;
  BoardSetup setup;
  Step steps[kMaxSteps];
  int stepCount;
  uint64_t planned;  // readings, every step
  uint64_t taken;    // readings, time-outs included
  uint64_t timeouts;
  Timing timing;         // of the readings the analysis was given
  Ending ending;         // of the last step
  int signal;            // the one that stopped the run, 0 when none
  int64_t endNs;         // when the readings ended, since the run's start
  int64_t stepOffsetNs;  // the current step's start since the run's
  const Step* step;
  Progress progress;
  Outputs outputs;
  RunRecord record;
  RunEnd end;
  char title[200];
};

Run run;  // kept out of the stack: the output buffers are 64 KiB each

int64_t NowNs() {
  return BoardClockNs();
}

// The subcommand's defaults where the options left them open.
void Defaults(CharOptions& o) {
  if (o.command == Subcommand::kAllan) {
    if (o.rate == 0.0) o.rate = kDefaultAllanRate;
    if (!o.countGiven) {
      if (o.seconds == 0.0) o.seconds = kDefaultAllanSeconds;
      o.readings = static_cast<uint64_t>(std::llround(o.rate * o.seconds));
    }
  }
  if (o.command == Subcommand::kSine && !o.countGiven) {
    // A record of some seconds: counted when paced, timed when not.
    if (o.seconds == 0.0) o.seconds = kDefaultSineSeconds;
    o.readings = o.rate > 0 ? static_cast<uint64_t>(std::llround(o.rate * o.seconds)) : 0;
  }
  if (!o.countGiven) {
    if (o.command == Subcommand::kNoise) o.readings = kDefaultNoiseReadings;
    if (o.command == Subcommand::kScan) o.readings = kDefaultScanReadings;
    if (o.command == Subcommand::kLinearity) o.readings = kDefaultDensityReadings;
  }
  if (o.command == Subcommand::kNoise && o.averagingCount == 0) {
    for (int a : kDefaultAveragings) o.averagings[o.averagingCount++] = a;
  }
  if (o.command == Subcommand::kLinearity && o.averaging < 0) o.averaging = 1;
  bool inputsGiven =
      o.inputs.count > 1 || o.inputs.inputs[0].channel >= 0 || o.inputs.inputs[0].subChannel >= 0;
  if (o.command == Subcommand::kScan && !inputsGiven) {
    o.inputs.count = 0;
    for (int c = 0; c < 4; ++c)
      for (int s = 0; s < 16; ++s) o.inputs.inputs[o.inputs.count++] = Input{c, s};
  }
}

// The steps of the run over the board's setup.
void Plan() {
  const CharOptions& o = run.options;
  const BoardSetup& s = run.setup;
  run.stepCount = 0;
  auto add = [](const Input& input, uint32_t averaging) {
    Step& step = run.steps[run.stepCount++];
    step.setup = run.setup;
    step.setup.inputs.count = 1;
    step.setup.inputs.inputs[0] = input;
    step.setup.averaging = averaging;
  };
  if (o.command == Subcommand::kCapture) {
    run.steps[run.stepCount++].setup = s;
  } else if (o.command == Subcommand::kNoise) {
    for (int i = 0; i < o.averagingCount; ++i)
      add(s.inputs.inputs[0], static_cast<uint32_t>(o.averagings[i]));
  } else {
    for (int i = 0; i < s.inputs.count; ++i) add(s.inputs.inputs[i], s.averaging);
  }
  run.planned = o.readings * static_cast<uint64_t>(run.stepCount);
}

// One reading, from the board or a file, into the timing and the analysis.
// Allocates nothing.
void Count(const CsvRow& row) {
  AddStart(run.timing, row.startNs);
  if (row.endNs != kUnknownEnd) AddEnd(run.timing, row.startNs, row.endNs);
  double end = row.endNs == kUnknownEnd ? -1.0 : static_cast<double>(row.endNs) / 1e9;
  run.analysis->add(CharReading{static_cast<double>(row.startNs) / 1e9, row.channel, row.subChannel,
                                static_cast<int>(row.averaging), row.code, row.digitalInput, end,
                                ExactCodeOf(row)});
  run.timeouts += row.code == kNoCode;
  ++run.taken;
}

// One reading of the board: into the rows and the analysis. Allocates nothing.
bool TakeReading(void*, const Reading& r) {
  const BoardSetup& s = run.step->setup;
  const Input& input = s.inputs.inputs[r.input];
  CsvRow row{run.taken,
             run.stepOffsetNs + r.startNs,
             input.channel,
             input.subChannel,
             s.averaging,
             r.volts,
             r.code,
             r.digitalInput,
             run.stepOffsetNs + r.endNs,
             r.code == kNoCode ? kUnknownSum : r.codeSum};
  if (!PutRow(run.outputs, row)) return false;
  Count(row);
  return true;
}

// A progress bar on standard error when it is a terminal, unless the rows
// go to that same terminal, which would tear it.
bool ShowsBar() {
  bool rowsOnStdout = run.outputs.rowsName && run.outputs.rows.fd == STDOUT_FILENO;
  return !run.options.quiet && isatty(STDERR_FILENO) && !(rowsOnStdout && isatty(STDOUT_FILENO));
}

// Each step through the engine's loop, paced when --rate asks. The steps
// run back to back on one clock, so the first readings of each show the
// switch from the step before. False when the rows could not be written.
bool BoardLoop() {
  CatchStops();  // from the first step on, so a signal between two is kept
  LoopPlan plan = PlanOf(run.options);
  int64_t startNs = 0;
  for (int i = 0; i < run.stepCount; ++i) {
    run.step = &run.steps[i];
    StartProgress(run.progress, ShowsBar(), plan.readings, plan.seconds);
    int64_t now = NowNs();
    if (i == 0) startNs = now;
    run.stepOffsetNs = now - startNs;
    LoopResult result;
    RunReadings(plan, run.step->setup, run.progress, TakeReading, nullptr, result);
    EndProgress(run.progress);
    run.ending = result.ending;
    run.endNs = run.stepOffsetNs + result.endNs;
    if (result.ending == Ending::kInterrupted) run.signal = result.signal;
    if (result.ending == Ending::kSinkStopped) return false;
    // A signal between two steps ends the next one before its first reading.
    if (result.ending != Ending::kComplete) break;
  }
  return true;
}

// The inputs a file read back holds, for an analysis that judges one: the
// one asked for (-i, -c, -e) or else the first; the others are listed.
constexpr int kListedInputs = 8;
struct FileInputs {
  Input judged;  // -1 where any matches
  bool chosen;   // by the options, or by the first row
  Input others[kListedInputs];
  int otherCount;
  bool moreOthers;  // beyond those listed
};
FileInputs fileInputs;

bool Matches(const Input& want, int channel, int subChannel) {
  return (want.channel < 0 || want.channel == channel) &&
         (want.subChannel < 0 || want.subChannel == subChannel);
}

// True when the row is of the judged input; another input is noted.
bool OfTheJudgedInput(const CsvRow& row) {
  FileInputs& f = fileInputs;
  if (run.analysis->everyInput) return true;
  if (!f.chosen) {
    f.judged = Input{row.channel, row.subChannel};
    f.chosen = true;
  }
  if (Matches(f.judged, row.channel, row.subChannel)) return true;
  for (int i = 0; i < f.otherCount; ++i)
    if (f.others[i].channel == row.channel && f.others[i].subChannel == row.subChannel)
      return false;
  if (f.otherCount < kListedInputs)
    f.others[f.otherCount++] = Input{row.channel, row.subChannel};
  else
    f.moreOthers = true;
  return false;
}

void StartFileInputs() {
  fileInputs = FileInputs{};
  const Input& asked = run.options.inputs.inputs[0];
  fileInputs.judged = asked;
  fileInputs.chosen = asked.channel >= 0 || asked.subChannel >= 0;
}

// A record of several inputs, none chosen, is not pooled: the message names
// them and how to pick one. 0, or kExitUsage having said so.
int RefuseMixedInputs() {
  const FileInputs& f = fileInputs;
  if (f.otherCount == 0 || run.options.inputs.inputs[0].channel >= 0 ||
      run.options.inputs.inputs[0].subChannel >= 0)
    return 0;
  std::string list = std::to_string(f.judged.channel) + "/" + std::to_string(f.judged.subChannel);
  for (int i = 0; i < f.otherCount; ++i)
    list +=
        ", " + std::to_string(f.others[i].channel) + "/" + std::to_string(f.others[i].subChannel);
  if (f.moreOthers) list += ", ...";
  std::string pick = std::to_string(f.judged.channel) + "/" + std::to_string(f.judged.subChannel);
  Complain({"the readings in ", run.options.from, " are of several inputs (", list.c_str(),
            "): ", CommandName(run.options.command), " judges one; pick it with -i, such as -i ",
            pick.c_str()});
  return kExitUsage;
}

// What a file read back holds: its inputs in the order they come, and its
// averaging (0 once rows differ).
void NoteFileRow(const CsvRow& row) {
  InputList& inputs = run.setup.inputs;
  if (inputs.count == 0) run.setup.averaging = row.averaging;  // the first row
  if (FindInput(inputs, row.channel, row.subChannel) < 0 && inputs.count < kMaxInputs)
    inputs.inputs[inputs.count++] = Input{row.channel, row.subChannel};
  if (run.setup.averaging != row.averaging) run.setup.averaging = 0;
}

bool TakeFileRow(void*, const CsvRow& row) {
  NoteFileRow(row);
  if (OfTheJudgedInput(row)) Count(row);
  return true;
}

// "Model Q47 at ADC 600: noise, channel 3, sub-channel 12" or "noise of
// the readings in x.csv".
void Title(char* text, size_t size) {
  const CharOptions& o = run.options;
  const char* name = CommandName(o.command);
  if (o.from)
    std::snprintf(text, size, "%s of the readings in %s", name, o.from);
  else if (run.analysis->everyInput)
    std::snprintf(text, size, "Model Q47 at ADC %u: %s of %d inputs, averaging %u", run.setup.adc,
                  name, run.setup.inputs.count, run.setup.averaging);
  else
    std::snprintf(text, size, "Model Q47 at ADC %u: %s, channel %d, sub-channel %d", run.setup.adc,
                  name, run.setup.inputs.inputs[0].channel, run.setup.inputs.inputs[0].subChannel);
}

// The inputs the figures are of: those read, or of a file read back for an
// analysis of one input, that one alone.
InputList JudgedInputs() {
  InputList judged = run.setup.inputs;
  if (run.options.from && !run.analysis->everyInput && fileInputs.chosen) {
    int i = FindInput(judged, fileInputs.judged.channel, fileInputs.judged.subChannel);
    judged.count = i >= 0 ? 1 : 0;
    if (i >= 0) judged.inputs[0] = judged.inputs[i];
  }
  return judged;
}

// The run's averaging: a file's, else that of every step; 0 when they
// differ (noise's several).
uint32_t RunAveraging() {
  if (run.options.from || run.stepCount == 0) return run.setup.averaging;
  for (int i = 1; i < run.stepCount; ++i)
    if (run.steps[i].setup.averaging != run.steps[0].setup.averaging) return 0;
  return run.steps[0].setup.averaging;
}

// The report's writer: its facts, with the status a lost report gives when
// it is written again.
int WriteAnyReport(OutFile& out, void*) {
  const CharOptions& o = run.options;
  RunEnd end = run.end;
  end.outputsWritten = end.outputsWritten && !run.outputs.reportLost;
  InputList judged = JudgedInputs();
  ReportFacts facts{run.analysis,   &o, &run.record, run.title, &judged, RunAveraging(),
                    ExitStatus(end)};
  return (o.json ? kJsonReport : kTextReport).write(out, facts);
}

bool WritePicture() {
  if (!run.outputs.plotName) return true;
  ReportFacts facts{run.analysis, &run.options, &run.record, run.title, &run.setup.inputs, 0, 0};
  kSvgReport.write(run.outputs.plot, facts);
  return CloseOutput(run.outputs.plot, run.outputs.plotName);
}

// The rows closed, the figures, the picture, then the report, which states
// the status the run ends with; that status.
int Finish(bool rowsOk) {
  bool filesOk = CloseRows(run.outputs) && rowsOk;
  run.timing.missed = MissedDeadlines(run.timing, PeriodNs(run.options.rate));
  run.record = RunRecord{run.programVersion, &run.setup,  &run.timing,  run.ending, run.signal,
                         run.taken,          run.planned, run.timeouts, run.endNs};
  run.analysis->finish(run.record);
  Title(run.title, sizeof run.title);
  filesOk = WritePicture() && filesOk;
  if (run.timeouts)
    ComplainTimeouts(run.setup.adc, run.timeouts, run.ending == Ending::kBoardStopped);
  Verdicts verdicts{nullptr, nullptr, 0, 0, 0};
  JudgeLimits(*run.analysis, run.options, verdicts);
  bool notJudged = (run.analysis->answers && !run.analysis->answers()) || verdicts.notJudged > 0;
  run.end = RunEnd{run.timeouts == 0, filesOk, run.signal, verdicts.failed, notJudged};
  bool reported = true;
  WriteReport(run.outputs, WriteAnyReport, nullptr, reported);
  run.end.outputsWritten = filesOk && reported;
  return ExitStatus(run.end);
}

int FromFile() {
  OpenBoardPorts();  // no port is touched, but a lent privilege is given up all the same
  run.analysis->start(run.options, InputList{});
  FileFacts facts;
  char error[600];
  CatchStops();
  StartFileInputs();
  bool rowsOk = ReadCaptureFile(run.options.from, facts, TakeFileRow, nullptr, error, sizeof error);
  run.signal = StopSignal();
  if (!rowsOk) {
    ReleaseStops();
    Complain({error});
    return kExitUsage;
  }
  if (int status = RefuseMixedInputs()) {
    ReleaseStops();
    return status;
  }
  run.setup.adc = facts.adc;
  run.options.rate = facts.rate;  // a paced file's pace, as the run that wrote it had
  run.ending = run.signal ? Ending::kInterrupted : Ending::kComplete;
  run.endNs = run.timing.lastNs;
  int status = OpenOutputs(run.outputs, run.options);
  if (status == 0) status = Finish(true);
  ReleaseStops();  // once the files are written
  return status;
}

int FromBoard() {
  if (int status = PrepareBoard(run.options, run.setup)) return status;
  if (int status = ProbeBoard(run.setup)) return status;
  if (int status = OpenOutputs(run.outputs, run.options)) return status;
  Plan();
  StartRows(run.outputs,
            RowsHeader{run.programVersion, StartedText(), run.setup.adc, run.setup.averaging,
                       &run.setup.inputs, run.options.rate},
            !run.options.noHeader);
  run.analysis->start(run.options, run.setup.inputs);
  bool rowsOk = BoardLoop();
  int status = Finish(rowsOk);
  ReleaseStops();  // once the files are written
  return status;
}

// After StartMessages, which names the program and the subcommand.
void InitRun() {
  ProgramVersion(run.programVersion, sizeof run.programVersion);
  run.taken = run.timeouts = run.planned = 0;
  run.stepCount = 0;
  run.signal = 0;
  run.ending = Ending::kComplete;
  run.endNs = 0;
  ResetTiming(run.timing);
  run.setup = BoardSetup{};
  UseOutFd(run.outputs.report, STDERR_FILENO);
  UseOutFd(run.outputs.rows, -1);
  UseOutFd(run.outputs.plot, -1);
  run.outputs.rowsName = run.outputs.plotName = nullptr;
  run.outputs.reportLost = false;
}

void PrintUsage(Subcommand command, const char* program) {
  char text[4096];
  CharUsage(command, program, text, sizeof text);
  WriteAllTo(STDOUT_FILENO, text, std::strlen(text));
}

}  // namespace

bool IsAnalysisSubcommand(const char* word) {
  Subcommand command;
  return SubcommandOf(word, command);
}

int RunAnalysis(const char* program, int argc, char** argv) {
  Subcommand command = Subcommand::kCapture;
  SubcommandOf(argv[0], command);
  StartMessages(program, CommandName(command));
  InitRun();
  char error[512];
  if (!ParseCharOptions(command, argc, argv, run.options, error, sizeof error)) {
    Complain({error});
    return kExitUsage;
  }
  if (run.options.help) {
    PrintUsage(command, program);
    return kExitDone;
  }
  if (run.options.version) {
    PrintVersion();
    return kExitDone;
  }
  Defaults(run.options);
  run.analysis = &AnalysisOf(command);
  return run.options.from ? FromFile() : FromBoard();
}
