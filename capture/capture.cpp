#include "capture/capture.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "board/board.h"
#include "board/ports.h"
#include "capture/csv.h"
#include "capture/options.h"
#include "capture/out_file.h"
#include "capture/plot.h"
#include "capture/progress.h"
#include "capture/report.h"
#include "capture/stats.h"
#include "capture/timeline.h"
#include "config/settings.h"
#include "posix/clock.h"

namespace {

// Time-outs in a row after which the board is taken to have stopped answering.
constexpr int kStoppedAfter = 16;

struct CaptureRun {
  const char* program;
  CaptureOptions options;
  CaptureInput input;
  CaptureStats stats;
  Timeline timeline;
  Progress progress;
  OutFile csv;
  OutFile plot;
  OutFile report;  // the summary and the limits
  bool writeCsv;
  bool writePlot;
  int64_t startNs;
  int64_t elapsedNs;
  uint64_t taken;  // readings, time-outs included
  int timeoutsInARow;
};

// Kept out of the stack: the histogram alone is half a megabyte.
CaptureRun run;

volatile sig_atomic_t stopRequested = 0;

void OnStop(int) {
  stopRequested = 1;
}

// "q47 capture: " and the parts of the message, as one line on standard error.
void Complain(std::initializer_list<const char*> parts) {
  char text[1400];
  std::snprintf(text, sizeof text, "%s capture: ", run.program);
  for (const char* part : parts) std::strncat(text, part, sizeof text - std::strlen(text) - 2);
  std::strcat(text, "\n");
  WriteAllTo(STDERR_FILENO, text, std::strlen(text));
}

// The base address in decimal, for messages.
const char* AdcText(TextLine& line) {
  line.length = 0;
  AddUnsigned(line, settings.adc);
  return CString(line);
}

void PrintUsage() {
  char text[2048];
  CaptureUsage(run.program, text, sizeof text);
  WriteAllTo(STDOUT_FILENO, text, std::strlen(text));
}

// The options over the settings the file gave; the board gets them unchanged.
void ApplyOptions() {
  const CaptureOptions& o = run.options;
  if (o.base) settings.adc = o.base;
  if (o.channel >= 0)
    settings.controlCode = ControlCode(o.channel, SubChannelOf(settings.controlCode));
  if (o.subChannel >= 0)
    settings.controlCode = ControlCode(ChannelOf(settings.controlCode), o.subChannel);
  if (o.averaging > 0) settings.averaging = static_cast<uint32_t>(o.averaging);
  // GetConv takes one conversion for an averaging of 0.
  uint32_t averaging = settings.averaging == 0 ? 1 : settings.averaging;
  run.input = CaptureInput{settings.adc, static_cast<int>(ChannelOf(settings.controlCode)),
                           static_cast<int>(SubChannelOf(settings.controlCode)), averaging};
}

bool OpenOne(OutFile& out, const char* path) {
  if (OpenOutFile(out, path)) return true;
  Complain({"cannot write ", path, ": ", std::strerror(out.error)});
  return false;
}

// The CSV and the plot, opened before the board is touched. The summary goes
// to standard error when either takes standard output.
bool OpenOutputs() {
  const CaptureOptions& o = run.options;
  run.writeCsv = o.output != nullptr;
  run.writePlot = o.plot != nullptr;
  if (run.writeCsv && !OpenOne(run.csv, o.output)) return false;
  if (run.writePlot && !OpenOne(run.plot, o.plot)) {
    CloseOutFile(run.csv);
    return false;
  }
  bool csvOnStdout = run.writeCsv && run.csv.fd == STDOUT_FILENO;
  bool plotOnStdout = run.writePlot && run.plot.fd == STDOUT_FILENO;
  UseOutFd(run.report, csvOnStdout || plotOnStdout ? STDERR_FILENO : STDOUT_FILENO);
  if (run.writeCsv) WriteCsvHeader(run.csv);
  // A bar on the terminal the rows go to would be torn by them.
  bool bar = !o.quiet && isatty(STDERR_FILENO) && !(csvOnStdout && isatty(STDOUT_FILENO));
  StartProgress(run.progress, bar, o.readings, o.seconds);
  return true;
}

// One reading into the CSV, the histogram and the timeline. Allocates nothing.
void TakeReading() {
  double volts = GetConv();
  int64_t now = MonotonicNanoseconds() - run.startNs;
  double seconds = static_cast<double>(now) / 1e9;
  int code = CodeOfVolts(volts);
  if (run.writeCsv)
    WriteCsvRow(run.csv, CsvRow{run.taken, seconds, run.input.channel, run.input.subChannel,
                                run.input.averaging, volts, code, digitalInput});
  AddReading(run.stats, code, digitalInput);
  AddToTimeline(run.timeline, seconds, code);
  run.timeoutsInARow = code == kNoCode ? run.timeoutsInARow + 1 : 0;
  ++run.taken;
  run.elapsedNs = now;
  UpdateProgress(run.progress, run.taken, now);
}

bool Finished() {
  if (stopRequested || run.timeoutsInARow >= kStoppedAfter || run.csv.error) return true;
  if (run.options.readings) return run.taken >= run.options.readings;
  return static_cast<double>(run.elapsedNs) >= run.options.seconds * 1e9;
}

// Ctrl-C and SIGTERM only ask the loop to stop between readings; they do so
// until the files are written, so a second Ctrl-C loses no row either.
void CatchStop(struct sigaction* oldInt, struct sigaction* oldTerm) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  stopRequested = 0;
  sigaction(SIGINT, &action, oldInt);
  sigaction(SIGTERM, &action, oldTerm);
}

void CaptureLoop() {
  run.taken = 0;
  run.timeoutsInARow = 0;
  run.elapsedNs = 0;
  run.startNs = MonotonicNanoseconds();
  while (!Finished()) TakeReading();
  EndProgress(run.progress);
}

// Closes the CSV; false, having said so, when a row was lost.
bool CloseCsv() {
  if (!run.writeCsv || CloseOutFile(run.csv)) return true;
  Complain({"cannot write ", run.options.output, ": ", std::strerror(run.csv.error)});
  return false;
}

bool WritePlotFile(const CaptureSummary& summary) {
  if (!run.writePlot) return true;
  WritePlot(run.plot, run.input, run.stats, summary, run.timeline);
  if (CloseOutFile(run.plot)) return true;
  Complain({"cannot write ", run.options.plot, ": ", std::strerror(run.plot.error)});
  return false;
}

bool BoardAnswered() {
  if (run.stats.timeouts == 0) return true;
  TextLine adc, count;
  AddUnsigned(count, run.stats.timeouts);
  if (run.timeoutsInARow >= kStoppedAfter)
    Complain({"the Model Q47 at ADC ", AdcText(adc), " stopped answering (", CString(count),
              " time-outs)"});
  else
    Complain({"the Model Q47 at ADC ", AdcText(adc), " did not answer ", CString(count), " times"});
  return false;
}

int Finish() {
  bool filesOk = CloseCsv();
  CaptureSummary summary = Summarize(run.stats);
  double seconds = static_cast<double>(run.elapsedNs) / 1e9;
  if (!run.options.quiet) WriteSummary(run.report, run.input, run.stats, summary, seconds);
  int failed = WriteLimits(run.report, run.options.limits, run.options.limitCount, summary);
  FlushOut(run.report);
  filesOk = WritePlotFile(summary) && filesOk;
  bool answered = BoardAnswered();
  if (!answered) return kExitBoard;
  if (!filesOk) return kExitUsage;
  return failed ? kExitLimitFailed : kExitDone;
}

// Nothing left from an earlier capture in the same process.
void InitRun(const char* program) {
  run.program = program;
  ResetCaptureStats(run.stats);
  ResetTimeline(run.timeline);
  UseOutFd(run.report, STDERR_FILENO);
  UseOutFd(run.csv, -1);
  UseOutFd(run.plot, -1);
}

}  // namespace

int RunCapture(const char* program, int argc, char** argv) {
  InitRun(program);
  char error[512];
  if (!ParseCaptureOptions(argc, argv, run.options, error, sizeof error)) {
    Complain({error});
    return kExitUsage;
  }
  if (run.options.help) {
    PrintUsage();
    return kExitDone;
  }
  if (const char* refused = OpenBoardPorts()) Complain({refused});
  if (!ReadConfig() && !run.options.quiet)
    Complain({"Q47ewin.cfg could not be read: using the default settings"});
  ApplyOptions();
  if (!OpenOutputs()) return kExitUsage;
  if (!ADInit(settings.adc, settings.controlCode)) {
    TextLine adc;
    Complain({"Model Q47 not found at ADC ", AdcText(adc)});
    CloseCsv();
    WritePlotFile(Summarize(run.stats));
    return kExitBoard;
  }
  struct sigaction oldInt, oldTerm;
  CatchStop(&oldInt, &oldTerm);
  CaptureLoop();
  int status = Finish();
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  return status;
}
