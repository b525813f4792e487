#include "characterise/characterise.h"

#include <unistd.h>

#include <cerrno>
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
#include "capture/summary_json.h"
#include "characterise/analysis.h"
#include "characterise/append_f.h"
#include "characterise/options.h"

namespace {

constexpr int kDefaultAveragings[] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
// Steps of a run: one per averaging of noise, one per input of scan.
constexpr int kMaxSteps = kMaxInputs > kMaxAveragings ? kMaxInputs : kMaxAveragings;

// One stretch of readings of one input at one averaging.
struct Step {
  Input input;
  uint32_t averaging;
};

struct Run {
  const char* program;
  char programVersion[64];  // "q47-sim noise 1.0", for the rows' header
  CharOptions options;
  const Analysis* analysis;
  BoardSetup setup;
  Step steps[kMaxSteps];
  int stepCount;
  uint64_t planned;  // readings, every step
  uint64_t taken;    // readings, time-outs included
  uint64_t timeouts;
  uint64_t fileRows;     // rows read back, of every input
  int signal;            // the one that stopped the run, 0 when none
  bool boardStopped;     // time-outs in a row ended it
  int64_t stepOffsetNs;  // the current step's start since the run's
  // Points into steps. BoardLoop sets it before each RunReadings, because TakeReading is handed a
  // reading without its input or averaging.
  const Step* step;
  Progress progress;
  Outputs outputs;
};

Run run;  // kept out of the stack: the output buffers are 64 KiB each

int64_t NowNs() {
  return BoardClockNs();
}

const Analysis* AnalysisOf(Subcommand command) {
  switch (command) {
    case Subcommand::kNoise:
      return &kNoiseAnalysis;
    case Subcommand::kAllan:
      return &kAllanAnalysis;
    case Subcommand::kScan:
      return &kScanAnalysis;
    case Subcommand::kLinearity:
      return &kLinearityAnalysis;
    case Subcommand::kSine:
      return &kSineAnalysis;
  }
  return &kNoiseAnalysis;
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
  // Noise holds the first input and varies the averaging; the others hold the averaging and visit
  // each input. Nine averagings of 1000 readings plan 9000.
  const CharOptions& o = run.options;
  const BoardSetup& s = run.setup;
  run.stepCount = 0;
  if (o.command == Subcommand::kNoise) {
    for (int i = 0; i < o.averagingCount; ++i)
      run.steps[run.stepCount++] = Step{s.inputs.inputs[0], static_cast<uint32_t>(o.averagings[i])};
  } else {
    for (int i = 0; i < s.inputs.count; ++i)
      run.steps[run.stepCount++] = Step{s.inputs.inputs[i], s.averaging};
  }
  run.planned = o.readings * static_cast<uint64_t>(run.stepCount);
}

// Board and file readings both come through here, so the totals and the analysis cover the same
// readings.
void Count(const CharReading& r) {
  run.analysis->add(r);
  run.timeouts += r.code == kNoCode;
  ++run.taken;
}

// One reading of the board: into the rows and the analysis. Allocates nothing.
bool TakeReading(void*, const Reading& r) {
  const Step& step = *run.step;
  int64_t ns = run.stepOffsetNs + r.startNs;
  CsvRow row{run.taken,
             ns,
             step.input.channel,
             step.input.subChannel,
             step.averaging,
             r.volts,
             r.code,
             r.digitalInput,
             run.stepOffsetNs + r.endNs,
             r.code == kNoCode ? kUnknownSum : r.codeSum};
  if (!PutRow(run.outputs, row)) return false;
  Count(CharReading{static_cast<double>(ns) / 1e9, step.input.channel, step.input.subChannel,
                    static_cast<int>(step.averaging), r.code, r.digitalInput,
                    static_cast<double>(row.endNs) / 1e9, ExactCodeOf(row)});
  return true;
}

// Each step through the engine's loop: one input, one averaging, paced
// when --rate asks. The steps run back to back, so the first readings of
// each show the switch from the step before.
bool BoardLoop() {
  CatchStops();  // from the first step on, so a signal between two is kept
  int64_t startNs = NowNs();
  for (int i = 0; i < run.stepCount; ++i) {
    const Step& step = run.steps[i];
    run.step = &step;
    BoardSetup one = run.setup;
    one.inputs.count = 1;
    one.inputs.inputs[0] = step.input;
    one.averaging = step.averaging;
    bool bar = !run.options.quiet && isatty(STDERR_FILENO);
    // A record without a count (sine, unpaced) runs for its time.
    double seconds = run.options.readings ? 0.0 : run.options.seconds;
    StartProgress(run.progress, bar, run.options.readings, seconds);
    run.stepOffsetNs = NowNs() - startNs;
    LoopResult result;
    RunReadings(LoopPlan{run.options.readings, seconds, false, run.options.rate}, one, run.progress,
                TakeReading, nullptr, result);
    EndProgress(run.progress);
    if (result.ending == Ending::kInterrupted) run.signal = result.signal;
    if (result.ending == Ending::kBoardStopped) run.boardStopped = true;
    if (result.ending == Ending::kSinkStopped) return false;
    if (result.ending != Ending::kComplete || StopSignal()) break;
  }
  if (!run.signal && StopSignal()) run.signal = StopSignal();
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
  if (run.options.command == Subcommand::kScan) return true;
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
  if (FindInput(inputs, row.channel, row.subChannel) < 0 && inputs.count < kMaxInputs)
    inputs.inputs[inputs.count++] = Input{row.channel, row.subChannel};
  if (run.fileRows++ == 0) run.setup.averaging = row.averaging;
  if (run.setup.averaging != row.averaging) run.setup.averaging = 0;
}

bool TakeFileRow(void*, const CsvRow& row) {
  NoteFileRow(row);
  if (!OfTheJudgedInput(row)) return true;
  double end = row.endNs == kUnknownEnd ? -1.0 : static_cast<double>(row.endNs) / 1e9;
  Count(CharReading{static_cast<double>(row.startNs) / 1e9, row.channel, row.subChannel,
                    static_cast<int>(row.averaging), row.code, row.digitalInput, end,
                    ExactCodeOf(row)});
  return true;
}

// "Model Q47 at ADC 600: noise, channel 3, sub-channel 12" or "noise of
// the readings in x.csv".
void Heading(char* text, size_t size) {
  const CharOptions& o = run.options;
  const char* name = CommandName(o.command);
  // Must be tested first: FromFile does not call Plan, so steps and stepCount are not filled for
  // the other branches.
  if (o.from)
    std::snprintf(text, size, "%s of the readings in %s", name, o.from);
  else if (o.command == Subcommand::kScan)
    std::snprintf(text, size, "Model Q47 at ADC %u: scan of %d inputs, averaging %u", run.setup.adc,
                  run.stepCount, run.setup.averaging);
  else
    std::snprintf(text, size, "Model Q47 at ADC %u: %s, channel %d, sub-channel %d", run.setup.adc,
                  name, run.steps[0].input.channel, run.steps[0].input.subChannel);
}

bool WriteJson(const char* heading, nlohmann::json& limits, int status, int fd) {
  const CharOptions& o = run.options;
  bool several = o.command == Subcommand::kNoise && o.averagingCount > 1;
  InputList read = run.setup.inputs;
  if (o.from && o.command != Subcommand::kScan && fileInputs.chosen) {
    int judged = FindInput(read, fileInputs.judged.channel, fileInputs.judged.subChannel);
    read.count = judged >= 0 ? 1 : 0;
    if (judged >= 0) read.inputs[0] = read.inputs[judged];
  }
  uint32_t averaging = run.setup.averaging;
  if (o.command == Subcommand::kNoise && !o.from) averaging = several ? 0 : o.averagings[0];
  nlohmann::json doc =
      RunJson(RunFacts{run.setup.adc, o.from, averaging, &read, o.rate, run.taken,
                       o.from ? 0 : run.planned, run.timeouts, run.signal, status});
  doc["title"] = heading;
  run.analysis->json(doc);
  doc["limits"] = limits;
  std::string text = doc.dump(2) + "\n";
  return WriteAllTo(fd, text.data(), text.size()) == 0;
}

bool WritePicture(const char* heading) {
  // No picture asked for counts as success, so Finish can call this without a test.
  if (!run.outputs.plotName) return true;
  char footer[300];
  std::snprintf(footer, sizeof footer, "%s - %s %s - %s", heading, run.program, Q47_VERSION,
                StartedText());
  run.analysis->plot(run.outputs.plot, footer);
  return CloseOutput(run.outputs.plot, run.outputs.plotName);
}

void Interrupted(OutFile& out) {
  if (run.planned == 0) {  // a timed record
    AppendF(out, "interrupted after %llu readings\n", static_cast<unsigned long long>(run.taken));
    return;
  }
  AppendF(out, "interrupted after %llu of %llu readings\n",
          static_cast<unsigned long long>(run.taken), static_cast<unsigned long long>(run.planned));
}

// The figures, the limits and the files; the exit status.
int Finish(bool rowsOk) {
  const CharOptions& o = run.options;
  OutFile& report = run.outputs.report;
  bool filesOk = rowsOk;
  filesOk = CloseRows(run.outputs) && filesOk;
  run.analysis->finish();
  char heading[200];
  Heading(heading, sizeof heading);
  if (!o.quiet && !o.json) {
    AppendF(report, "%s\n", heading);
    if (run.signal) Interrupted(report);
    run.analysis->table(report);
  } else if (run.signal && !o.json) {
    Interrupted(report);
  }
  nlohmann::json limits = nlohmann::json::array();
  Verdicts verdicts{o.json ? nullptr : &report, &limits, 0, 0, 0};
  for (int i = 0; i < o.figureLimitCount; ++i) run.analysis->judge(verdicts, o.figureLimits[i]);
  if (!FlushOut(report)) {
    Complain({"cannot write the ",
              run.outputs.reportOnStderr ? "standard error" : "standard output", ": ",
              std::strerror(report.error)});
    filesOk = false;
  }
  filesOk = WritePicture(heading) && filesOk;
  int notJudged = (run.analysis->answers && !run.analysis->answers()) || verdicts.notJudged > 0;
  RunEnd end{run.timeouts == 0, filesOk, run.signal, verdicts.failed, notJudged};
  int status = ExitStatus(end);
  if (o.json && !WriteJson(heading, limits, status, STDOUT_FILENO)) {
    // As capture does: said, and the document again on standard error.
    Complain({"cannot write the standard output: ", std::strerror(errno)});
    end.outputsWritten = false;
    status = ExitStatus(end);
    WriteJson(heading, limits, status, STDERR_FILENO);
  }
  if (run.timeouts) ComplainTimeouts(run.setup.adc, run.timeouts, run.boardStopped);
  return status;
}

int FromFile() {
  OpenBoardPorts();  // no port is touched, but a lent privilege is given up all the same
  run.analysis->start(run.options);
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
  run.analysis->start(run.options);
  bool rowsOk = BoardLoop();
  int status = Finish(rowsOk);
  ReleaseStops();  // once the files are written
  return status;
}

void InitRun(const char* program, Subcommand command) {
  run.program = program;
  std::snprintf(run.programVersion, sizeof run.programVersion, "%s %s %s", program,
                CommandName(command), Q47_VERSION);
  run.taken = run.timeouts = run.fileRows = 0;
  run.signal = 0;
  run.boardStopped = false;
  run.setup = BoardSetup{};
  UseOutFd(run.outputs.report, STDERR_FILENO);
  UseOutFd(run.outputs.rows, -1);
  UseOutFd(run.outputs.plot, -1);
  run.outputs.rowsName = run.outputs.plotName = nullptr;
}

}  // namespace

bool IsCharacterisation(const char* word) {
  Subcommand command;
  // Only whether the word is known matters here; the command found is dropped.
  return SubcommandOf(word, command);
}

int RunCharacterise(const char* program, int argc, char** argv) {
  Subcommand command = Subcommand::kNoise;
  SubcommandOf(argv[0], command);
  StartMessages(program, CommandName(command));
  InitRun(program, command);
  char error[512];
  if (!ParseCharOptions(command, argc, argv, run.options, error, sizeof error)) {
    Complain({error});
    return kExitUsage;
  }
  if (run.options.help) {
    char text[4096];
    CharUsage(command, program, text, sizeof text);
    WriteAllTo(STDOUT_FILENO, text, std::strlen(text));
    return kExitDone;
  }
  if (run.options.version) {
    PrintVersion();
    return kExitDone;
  }
  Defaults(run.options);
  run.analysis = AnalysisOf(command);
  return run.options.from ? FromFile() : FromBoard();
}
