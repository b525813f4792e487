#include "characterise/characterise.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/ports.h"
#include "capture/capture.h"
#include "capture/csv.h"
#include "capture/out_file.h"
#include "capture/progress.h"
#include "capture/stats.h"
#include "characterise/analysis.h"
#include "characterise/append_f.h"
#include "characterise/options.h"
#include "characterise/saved_readings.h"
#include "config/settings.h"

namespace {

// Time-outs in a row after which the board is taken to have stopped answering.
constexpr int kStoppedAfter = 16;
constexpr int kDefaultAveragings[] = {1, 2, 4, 8, 16, 32, 64, 128, 256};

// One stretch of readings of one input at one averaging.
struct Step {
  uint8_t controlCode;
  uint32_t averaging;
  uint64_t readings;
};

struct Run {
  const char* program;
  CharOptions options;
  const Analysis* analysis;
  Step steps[kMaxInputs];
  int stepCount;
  uint64_t planned;  // readings, every step
  uint64_t taken;    // readings, time-outs included
  uint64_t timeouts;
  int timeoutsInARow;
  int64_t startNs;
  char startTime[32];  // ISO 8601 UTC
  Progress progress;
  OutFile csv;
  OutFile plot;
  OutFile report;
  bool writeCsv;
  bool writePlot;
};

Run run;  // kept out of the stack: the output buffers are 64 KiB each

volatile sig_atomic_t stopSignal = 0;

void OnStop(int signal) {
  stopSignal = signal;
}

int64_t NowNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void Complain(const char* a, const char* b = "", const char* c = "", const char* d = "") {
  char text[1400];
  int n = std::snprintf(text, sizeof text, "%s %s: %s%s%s%s\n", run.program,
                        SubcommandName(run.options.command), a, b, c, d);
  WriteAllTo(STDERR_FILENO, text, n < static_cast<int>(sizeof text) ? n : sizeof text - 1);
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
  }
  return &kNoiseAnalysis;
}

// The subcommand's defaults where the options left them open.
void Defaults(CharOptions& o) {
  if (o.command == Subcommand::kAllan) {
    if (o.rate == 0.0) o.rate = kDefaultAllanRate;
    if (o.seconds == 0.0) o.seconds = kDefaultAllanSeconds;
    if (o.readings == 0) o.readings = static_cast<uint64_t>(std::llround(o.rate * o.seconds));
  }
  if (o.readings == 0) {
    if (o.command == Subcommand::kNoise) o.readings = kDefaultNoiseReadings;
    if (o.command == Subcommand::kScan) o.readings = kDefaultScanReadings;
    if (o.command == Subcommand::kLinearity) o.readings = kDefaultDensityReadings;
  }
  if (o.command == Subcommand::kNoise && o.averagingCount == 0) {
    for (int a : kDefaultAveragings) o.averagings[o.averagingCount++] = a;
  }
  if (o.command == Subcommand::kLinearity && o.averaging < 0) o.averaging = 1;
  if (o.command == Subcommand::kScan && o.inputCount == 0) {
    for (int c = 0; c < 4; ++c)
      for (int s = 0; s < 16; ++s) o.inputs[o.inputCount++] = ScanInputName{c, s};
  }
}

// The settings under the options, then the steps of the run.
void Plan() {
  const CharOptions& o = run.options;
  if (o.base) settings.adc = o.base;
  if (o.inputCount == 1 && o.command != Subcommand::kScan)
    settings.controlCode = static_cast<uint8_t>(o.inputs[0].channel << 4 | o.inputs[0].subChannel);
  if (o.channel >= 0)
    settings.controlCode = static_cast<uint8_t>((settings.controlCode & 0x0F) | (o.channel << 4));
  if (o.subChannel >= 0)
    settings.controlCode = static_cast<uint8_t>((settings.controlCode & 0xF0) | o.subChannel);
  if (o.averaging > 0) settings.averaging = static_cast<uint32_t>(o.averaging);
  uint32_t averaging = settings.averaging == 0 ? 1 : settings.averaging;
  run.stepCount = 0;
  if (o.command == Subcommand::kNoise) {
    for (int i = 0; i < o.averagingCount; ++i)
      run.steps[run.stepCount++] =
          Step{settings.controlCode, static_cast<uint32_t>(o.averagings[i]), o.readings};
  } else if (o.command == Subcommand::kScan) {
    for (int i = 0; i < o.inputCount; ++i)
      run.steps[run.stepCount++] =
          Step{static_cast<uint8_t>(o.inputs[i].channel << 4 | o.inputs[i].subChannel), averaging,
               o.readings};
  } else {
    run.steps[run.stepCount++] = Step{settings.controlCode, averaging, o.readings};
  }
  run.planned = 0;
  for (int i = 0; i < run.stepCount; ++i) run.planned += run.steps[i].readings;
}

bool OpenOne(OutFile& out, const char* path) {
  if (OpenOutFile(out, path)) return true;
  Complain("cannot write ", path, ": ", std::strerror(out.error));
  return false;
}

// The CSV and the plot; the table goes to standard error when either (or
// the JSON) takes standard output.
bool OpenOutputs(bool fromFile) {
  const CharOptions& o = run.options;
  run.writeCsv = o.output != nullptr;
  run.writePlot = o.plot != nullptr;
  if (run.writeCsv && !OpenOne(run.csv, o.output)) return false;
  if (run.writePlot && !OpenOne(run.plot, o.plot)) {
    CloseOutFile(run.csv);
    return false;
  }
  bool stdoutTaken = (run.writeCsv && run.csv.fd == STDOUT_FILENO) ||
                     (run.writePlot && run.plot.fd == STDOUT_FILENO) || o.json;
  UseOutFd(run.report, stdoutTaken ? STDERR_FILENO : STDOUT_FILENO);
  if (run.writeCsv) WriteCsvHeader(run.csv);
  bool bar = !o.quiet && !fromFile && isatty(STDERR_FILENO);
  StartProgress(run.progress, bar, run.planned, 0.0);
  return true;
}

void StartClock() {
  time_t now = time(nullptr);
  tm utc;
  gmtime_r(&now, &utc);
  strftime(run.startTime, sizeof run.startTime, "%Y-%m-%dT%H:%M:%SZ", &utc);
  run.startNs = NowNs();
}

// Busy-waits to the reading's slot on the grid of --rate; a reading that
// comes more than half an interval late moves to the next slot ahead, the
// slots it passed being readings missed (the analysis counts them from the
// gaps in the readings' times).
void Pace(uint64_t& slot, int64_t periodNs) {
  int64_t due = run.startNs + static_cast<int64_t>(slot) * periodNs;
  int64_t now = NowNs();
  if (now > due + periodNs / 2) {
    slot += static_cast<uint64_t>((now - due + periodNs / 2) / periodNs);
    due = run.startNs + static_cast<int64_t>(slot) * periodNs;
  }
  while (now < due && !stopSignal) now = NowNs();
  ++slot;
}

// One reading of the board into the CSV and the analysis. Allocates nothing.
void TakeReading(const Step& step) {
  double volts = GetConv();
  int64_t ns = NowNs() - run.startNs;
  // The time as the CSV holds it, so a file gives the same figures.
  double seconds = static_cast<double>((ns + 500) / 1000) / 1e6;
  int code = CodeOfVolts(volts);
  Reading r{
      seconds, step.controlCode >> 4, step.controlCode & 0x0F, static_cast<int>(step.averaging),
      code,    digitalInput};
  if (run.writeCsv)
    WriteCsvRow(run.csv, CsvRow{run.taken, seconds, r.channel, r.subChannel, step.averaging, volts,
                                code, digitalInput});
  run.analysis->add(r);
  run.timeoutsInARow = code == kNoCode ? run.timeoutsInARow + 1 : 0;
  run.timeouts += code == kNoCode;
  ++run.taken;
  UpdateProgress(run.progress, run.taken, ns);
}

bool Stopped() {
  return stopSignal || run.timeoutsInARow >= kStoppedAfter || run.csv.error;
}

void BoardLoop() {
  const CharOptions& o = run.options;
  int64_t periodNs = o.rate > 0 ? static_cast<int64_t>(std::llround(1e9 / o.rate)) : 0;
  uint64_t slot = 0;
  StartClock();
  for (int i = 0; i < run.stepCount && !Stopped(); ++i) {
    const Step& step = run.steps[i];
    settings.controlCode = step.controlCode;
    settings.averaging = step.averaging;
    for (uint64_t k = 0; k < step.readings && !Stopped(); ++k) {
      if (periodNs) Pace(slot, periodNs);
      TakeReading(step);
    }
  }
  EndProgress(run.progress);
}

// The readings of --from; false, having said so, on a line that is no row.
bool FileLoop(SavedReadings& saved) {
  StartClock();
  Reading r;
  int got;
  while (!stopSignal && (got = NextSavedReading(saved, r)) == 1) {
    run.analysis->add(r);
    run.timeouts += r.code == kNoCode;
    ++run.taken;
  }
  if (got >= 0 || stopSignal) return true;
  char line[32];
  std::snprintf(line, sizeof line, "%ld", saved.line);
  Complain(run.options.from, ": line ", line, ": not a row of readings as capture writes them");
  return false;
}

void CatchStops(struct sigaction* old) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  stopSignal = 0;
  sigaction(SIGINT, &action, &old[0]);
  sigaction(SIGTERM, &action, &old[1]);
  sigaction(SIGHUP, &action, &old[2]);
}

void RestoreStops(const struct sigaction* old) {
  sigaction(SIGINT, &old[0], nullptr);
  sigaction(SIGTERM, &old[1], nullptr);
  sigaction(SIGHUP, &old[2], nullptr);
}

// "Model Q47 at ADC 600: noise, channel 3, sub-channel 12" or "file x.csv: ...".
void Heading(char* text, size_t size) {
  const CharOptions& o = run.options;
  const char* name = SubcommandName(o.command);
  if (o.from)
    std::snprintf(text, size, "%s of the readings in %s", name, o.from);
  else if (o.command == Subcommand::kScan)
    std::snprintf(text, size, "Model Q47 at ADC %u: scan of %d inputs, averaging %u", settings.adc,
                  run.stepCount, run.steps[0].averaging);
  else
    std::snprintf(text, size, "Model Q47 at ADC %u: %s, channel %d, sub-channel %d", settings.adc,
                  name, run.steps[0].controlCode >> 4, run.steps[0].controlCode & 0x0F);
}

void JudgeAll(Verdicts& verdicts) {
  for (int i = 0; i < run.options.limitCount; ++i)
    run.analysis->judge(verdicts, run.options.limits[i]);
}

// The exit status of the signal that ended the run, as a shell reports it.
int SignalStatus() {
  return 128 + stopSignal;
}

bool WriteJson(const char* heading, nlohmann::json& limits, int status) {
  nlohmann::json doc;
  doc["program"] = run.program;
  doc["version"] = Q47_VERSION;
  doc["subcommand"] = SubcommandName(run.options.command);
  doc["title"] = heading;
  doc["start_time"] = run.startTime;
  if (run.options.from)
    doc["from"] = run.options.from;
  else
    doc["board"] = {{"adc", settings.adc}};
  doc["readings_taken"] = run.taken;
  doc["readings_planned"] = run.options.from ? run.taken : run.planned;
  doc["timeouts"] = run.timeouts;
  doc["interrupted"] = stopSignal != 0;
  run.analysis->json(doc);
  doc["limits"] = limits;
  doc["status"] = status;
  std::string text = doc.dump(2) + "\n";
  return WriteAllTo(STDOUT_FILENO, text.data(), text.size()) == 0;
}

bool WritePicture(const char* heading) {
  if (!run.writePlot) return true;
  char footer[300];
  std::snprintf(footer, sizeof footer, "%s - %s %s - %s", heading, run.program, Q47_VERSION,
                run.startTime);
  run.analysis->plot(run.plot, footer);
  if (CloseOutFile(run.plot)) return true;
  Complain("cannot write ", run.options.plot, ": ", std::strerror(run.plot.error));
  return false;
}

// The figures, the limits and the files; the exit status.
int Finish() {
  const CharOptions& o = run.options;
  bool filesOk = true;
  if (run.writeCsv && !CloseOutFile(run.csv)) {
    Complain("cannot write ", o.output, ": ", std::strerror(run.csv.error));
    filesOk = false;
  }
  run.analysis->finish();
  char heading[200];
  Heading(heading, sizeof heading);
  bool table = !o.quiet && !o.json;
  if (table) {
    AppendF(run.report, "%s\n", heading);
    if (stopSignal)
      AppendF(run.report, "interrupted after %llu of %llu readings\n",
              static_cast<unsigned long long>(run.taken),
              static_cast<unsigned long long>(run.planned));
    run.analysis->table(run.report);
  } else if (stopSignal && !o.json) {
    AppendF(run.report, "interrupted after %llu of %llu readings\n",
            static_cast<unsigned long long>(run.taken),
            static_cast<unsigned long long>(run.planned));
  }
  nlohmann::json limits = nlohmann::json::array();
  Verdicts verdicts{o.json ? nullptr : &run.report, &limits, 0, 0};
  JudgeAll(verdicts);
  filesOk = FlushOut(run.report) && filesOk;
  filesOk = WritePicture(heading) && filesOk;
  int status = kExitDone;
  if (run.timeouts)
    status = kExitBoard;
  else if (!filesOk)
    status = kExitUsage;
  else if (stopSignal)
    status = SignalStatus();
  else if (verdicts.failed)
    status = kExitLimitFailed;
  if (o.json && !WriteJson(heading, limits, status)) {
    Complain("cannot write standard output: ", std::strerror(errno));
    if (status == kExitDone || status == kExitLimitFailed) status = kExitUsage;
  }
  if (run.timeouts) {
    char count[32];
    std::snprintf(count, sizeof count, "%llu", static_cast<unsigned long long>(run.timeouts));
    Complain("the Model Q47 did not answer ", count, " times");
  }
  return status;
}

void InitRun(const char* program) {
  run.program = program;
  run.taken = run.timeouts = 0;
  run.timeoutsInARow = 0;
  run.startTime[0] = '\0';
  UseOutFd(run.report, STDERR_FILENO);
  UseOutFd(run.csv, -1);
  UseOutFd(run.plot, -1);
}

int FromFile() {
  SavedReadings saved;
  if (!OpenSavedReadings(saved, run.options.from)) {
    Complain("cannot read ", run.options.from, ": ", std::strerror(errno));
    return kExitUsage;
  }
  if (!OpenOutputs(true)) {
    CloseSavedReadings(saved);
    return kExitUsage;
  }
  run.analysis->start(run.options);
  struct sigaction old[3];
  CatchStops(old);
  bool rowsOk = FileLoop(saved);
  CloseSavedReadings(saved);
  int status = rowsOk ? Finish() : kExitUsage;
  RestoreStops(old);
  return status;
}

int FromBoard() {
  if (const char* refused = OpenBoardPorts()) Complain(refused);
  if (!ReadConfig() && !run.options.quiet)
    Complain("Q47ewin.cfg could not be read: using the default settings");
  Plan();
  if (!ADInit(settings.adc, settings.controlCode)) {
    char adc[16];
    std::snprintf(adc, sizeof adc, "%u", settings.adc);
    Complain("Model Q47 not found at ADC ", adc);
    return kExitBoard;
  }
  if (!OpenOutputs(false)) return kExitUsage;
  run.analysis->start(run.options);
  struct sigaction old[3];
  CatchStops(old);
  BoardLoop();
  int status = Finish();
  RestoreStops(old);
  return status;
}

}  // namespace

bool IsCharacterisation(const char* word) {
  Subcommand command;
  return SubcommandOf(word, command);
}

int RunCharacterise(const char* program, int argc, char** argv) {
  InitRun(program);
  Subcommand command = Subcommand::kNoise;
  SubcommandOf(argv[0], command);
  run.options.command = command;
  char error[512];
  if (!ParseCharOptions(command, argc, argv, run.options, error, sizeof error)) {
    Complain(error);
    return kExitUsage;
  }
  if (run.options.help) {
    char text[4096];
    CharUsage(command, program, text, sizeof text);
    WriteAllTo(STDOUT_FILENO, text, std::strlen(text));
    return kExitDone;
  }
  Defaults(run.options);
  run.analysis = AnalysisOf(command);
  if (run.options.from) {
    run.planned = 0;
    return FromFile();
  }
  return FromBoard();
}
