#include "scope/scope.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "board/board.h"
#include "board/ports.h"
#include "capture/options.h"
#include "capture/out_file.h"
#include "capture/reading_loop.h"
#include "capture/session.h"
#include "capture/stats.h"
#include "characterise/sine_instants.h"
#include "console/charset.h"
#include "console/console.h"
#include "console/console_core.h"
#include "console/window.h"
#include "polled/commands.h"
#include "polled/polled.h"
#include "scope/chart.h"
#include "scope/histogram.h"
#include "scope/periodic.h"
#include "scope/picture.h"
#include "scope/scope_options.h"
#include "scope/snapshot.h"
#include "scope/sweep.h"
#include "scope/trigger.h"
#include "scope/view.h"

namespace {

constexpr long long kBlockNs = 1'000'000'000;
constexpr int kMaxBins = kMaxPictureColumns;

struct ScopeRun {
  BoardHandle board;  // the input and averaging read; the keys change them
  int digitalInput;   // of the last completed reading
  ScopeView view;
  ChartBin closed[kMaxBins];  // a ring: the bins whose time is over
  long long closedCount;
  ChartBin current;              // the bin readings go into now
  long long binEnd;              // on the board's clock, ns
  ChartBin shownBins[kMaxBins];  // the bins the picture shows, oldest first
  CaptureStats block;            // the readings since blockStart
  long long blockStart;
  PeriodicReadings periodic;  // the block's, for its sine
  double periodicLevel;       // its crossings' level and hysteresis, from the block before
  double periodicHysteresis;
  long long lastEnd;  // on the board's clock, ns, the last reading's end; -1 after a time-out
  double secondsAcross;
  Sweeps sweeps;      // the triggered sweeps, beside the rolling bins
  bool levelSet;      // by a key or --trigger; else the middle of each block
  bool saidOnHint;    // a line is on the hint's row until the next key
  KeptReadings kept;  // for a snapshot
  Picture want;
  Picture shown;
};

// Kept out of the stack: the block's histogram and the two pictures.
ScopeRun run;

int WindowChartColumns() {
  int columns, rows;
  WindowSize(columns, rows);
  int chart = ChartColumns(columns);
  return chart < 1 ? 1 : chart;
}

long long BinNs() {
  return static_cast<long long>(run.secondsAcross * 1e9) / WindowChartColumns();
}

void PushBin(const ChartBin& bin) {
  run.closed[run.closedCount % kMaxBins] = bin;
  ++run.closedCount;
}

// The current bin's time is over at `now`: it joins the closed ones, and so
// does an empty bin for each whole bin's time that passed with no reading.
void CloseBin(long long now) {
  PushBin(run.current);
  run.current = EmptyBin();
  long long binNs = BinNs();
  run.binEnd += binNs;
  for (int gaps = 0; now >= run.binEnd && gaps < kMaxBins; ++gaps) {
    PushBin(run.current);
    run.binEnd += binNs;
  }
  if (now >= run.binEnd) run.binEnd = now + binNs;
}

// The trigger's hysteresis (and its level, unless set) from a block.
void FollowBlock(const CaptureSummary& block) {
  TriggerSettings& trigger = run.sweeps.trigger;
  trigger.hysteresis = TriggerHysteresis(block.stdDev, block.peakToPeak);
  if (!run.levelSet) trigger.level = (block.minVolts + block.maxVolts) / 2.0;
}

// A new block from `now`, nothing of the old one kept.
void StartBlock(long long now) {
  ResetCaptureStats(run.block);
  run.blockStart = now;
  StartPeriodic(run.periodic, run.periodicLevel, run.periodicHysteresis);
}

// The block's time is over: its figures and bars are published.
void CloseBlock(long long now) {
  ScopeView& view = run.view;
  view.block = Summarize(run.block);
  double seconds = static_cast<double>(now - run.blockStart) / 1e9;
  view.readingsPerSecond = static_cast<double>(view.block.readings + view.block.timeouts) / seconds;
  int columns, rows;
  WindowSize(columns, rows);
  view.barCount = HistogramBars(run.block, view.bars, HistogramRows(rows));
  view.haveBlock = true;
  view.periodic = FitPeriodic(run.periodic);
  run.periodicHysteresis = 0.0;
  if (view.block.readings > 0) {
    FollowBlock(view.block);
    run.periodicLevel = (view.block.minVolts + view.block.maxVolts) / 2.0;
    run.periodicHysteresis = PeriodicHysteresis(view.block.minVolts, view.block.maxVolts);
  }
  StartBlock(now);
}

// Bins and blocks start again from `now` (after a wait with no readings: a
// prompt, a pause), so the wait leaves no gap in the chart.
void RestartClock(long long now) {
  run.binEnd = now + BinNs();
  StartBlock(now);
  run.sweeps.trigger.sweepNs = static_cast<long long>(run.secondsAcross * 1e9);
  ResetSweeps(run.sweeps, WindowChartColumns(), now);
}

// A wait ended, after which the input or the averaging may have changed:
// a new bin, marked with both.
void MarkJoin(bool changed) {
  PushBin(run.current);
  run.current = EmptyBin();
  run.current.joined = true;
  run.current.marker = changed;
}

// A wait with no readings (a prompt, the help, a pause, a save) is over:
// the chart joins across it, marked where `changed`, and the clock starts
// again from now.
void EndWait(bool changed) {
  MarkJoin(changed);
  RestartClock(BoardClockNs());
}

// The extremes start again.
void ResetExtremes() {
  maxVolts = -6.0;
  minVolts = 6.0;
}

void ClearChart() {
  run.closedCount = 0;
  run.current = EmptyBin();
}

// A reading for the block's sine, at the instant its conversions were
// taken (from the end of the reading before: its first conversion's start).
void KeepForSine(long long previousEnd, long long start, long long end, double volts, int code) {
  auto seconds = [](long long ns) { return static_cast<double>(ns - run.blockStart) / 1e9; };
  double instant = ConversionInstant(seconds(previousEnd), seconds(start), seconds(end),
                                     static_cast<int>(run.board.averaging));
  AddPeriodic(run.periodic, instant, volts, code == 0 || code == kCodes - 1);
}

// One reading; while paused the board is read and nothing else changes.
void TakeReading() {
  long long start = BoardClockNs();
  BoardReading reading = ReadBoard(run.board);
  long long now = BoardClockNs();
  long long previousEnd = run.lastEnd;
  run.lastEnd = reading.timedOut ? -1 : now;
  if (!reading.timedOut) run.digitalInput = reading.digitalInput;
  if (run.view.paused) return;
  double volts = ReadingVolts(reading);
  int code = ReadingCode(reading);
  if (code != kNoCode && previousEnd >= 0) KeepForSine(previousEnd, start, now, volts, code);
  AddReading(run.block, code, run.digitalInput);
  KeepReading(run.kept, start, now, code, run.digitalInput);
  if (code != kNoCode) {
    AddToBin(run.current, code, run.digitalInput);
    if (run.sweeps.trigger.mode != TriggerMode::kRoll)
      AddToSweeps(run.sweeps, code, volts, run.digitalInput, now);
    if (!(maxVolts >= volts)) maxVolts = volts;
    if (minVolts > volts) minVolts = volts;
  }
  if (now >= run.binEnd) CloseBin(now);
  if (now - run.blockStart >= kBlockNs) CloseBlock(now);
}

// The rolling chart's bins, the newest at the right.
void ShowRollingBins(int chartColumns) {
  long long closed = run.closedCount < kMaxBins ? run.closedCount : kMaxBins;
  int take = static_cast<int>(closed < chartColumns - 1 ? closed : chartColumns - 1);
  if (take < 0) take = 0;
  for (int i = 0; i < take; ++i)
    run.shownBins[i] = run.closed[(run.closedCount - take + i) % kMaxBins];
  run.shownBins[take] = run.current;
  run.view.bins = run.shownBins;
  run.view.binCount = take + 1;
}

// The sweeps' bins; they start again when the chart's width changed.
void ShowSweepBins(int chartColumns) {
  if (chartColumns < 1) chartColumns = 1;
  if (run.sweeps.columns != chartColumns) ResetSweeps(run.sweeps, chartColumns, BoardClockNs());
  run.view.bins = run.shownBins;
  run.view.binCount = ShownSweep(run.sweeps, run.shownBins, run.view.sweepFromCrossing);
}

// The view record brought up to date for a picture `columns` wide, `rows` high.
void UpdateView(int columns, int rows) {
  ScopeView& view = run.view;
  int chartColumns = ChartColumns(columns);
  const TriggerSettings& trigger = run.sweeps.trigger;
  if (trigger.mode == TriggerMode::kRoll) {
    ShowRollingBins(chartColumns);
  } else {
    ShowSweepBins(chartColumns);
  }
  view.trigger = trigger.mode;
  view.slope = trigger.slope;
  view.triggerLevel = trigger.level;
  view.adc = run.board.base;
  view.channel = ChannelOf(run.board.controlCode);
  view.subChannel = SubChannelOf(run.board.controlCode);
  view.averaging = run.board.averaging;
  view.secondsAcross = run.secondsAcross;
  view.maxVolts = maxVolts;
  view.minVolts = minVolts;
  double low, high;
  bool holding = view.held && view.scale.step > 0.0;
  if (!holding && ShownRange(view.bins, view.binCount, chartColumns, low, high))
    view.scale = AutoScale(view.scale, low, high, MaxScaleSteps(ChartRows(rows)));
}

// The picture of the view as it stands, unless paused (the picture holds,
// the prompt row and the key summary excepted).
void Compose() {
  int columns, rows;
  WindowSize(columns, rows);
  if (!run.view.paused || run.want.columns != columns || run.want.rows != rows)
    UpdateView(columns, rows);
  ComposePicture(run.view, consoleScreen, columns, rows, run.want);
}

bool PictureChanged() {
  Compose();
  return PictureDiffers(run.shown, run.want);
}

std::size_t PaintPicture(bool whole, char* out, std::size_t room, std::size_t budget) {
  Compose();
  if (whole) ForgetPicture(run.shown, run.want.columns, run.want.rows);
  return PictureFrame(run.shown, run.want, TerminalCapabilities(), out, room, budget);
}

const WindowPainter kPainter{PictureChanged, PaintPicture};

// The key hint on the console's row 24, the picture's last row.
void DrawHint() {
  MoveTo(1, kScreenRows);
  Print("%-79s", " Esc/q leave  ? keys  A C E input  P pause  +/- time  H hold  T trigger  S save");
}

// Runs one of polled mode's commands on the prompt row; a changed input or
// averaging is marked on the chart.
void RunCommand(void (*command)(BoardHandle&)) {
  BoardHandle before = run.board;
  MoveTo(1, kScreenRows);
  Print("%79s", "");  // the prompt's row, all of it
  ShowTextCursor();
  command(run.board);
  HideTextCursor();
  ClearScreen();  // the line of the sub-channel command may have scrolled it
  DrawHint();
  if (run.board.controlCode != before.controlCode) {
    ResetExtremes();
    run.periodicHysteresis = 0.0;  // the old input's middle: no crossings counted
  }
  bool changed =
      run.board.controlCode != before.controlCode || run.board.averaging != before.averaging;
  if (changed) KeepChange(run.kept);
  EndWait(changed);
}

// A key; a key without a character comes as 0 and a second code, which is
// taken and dropped (no arrow or function key acts here).
int TakeKey() {
  int key = GetKey();
  if (key == 0) GetKey();
  return key;
}

void ShowHelp() {
  run.view.help = true;
  TakeKey();
  run.view.help = false;
  EndWait(false);
}

void ChangeTimeScale(int by) {
  double seconds = StepSecondsAcross(run.secondsAcross, by);
  if (seconds == run.secondsAcross) return;
  run.secondsAcross = seconds;
  ClearChart();
  RestartClock(BoardClockNs());
}

// T: roll, auto, normal in turn; a triggered mode starts with a new sweep.
void NextTrigger() {
  TriggerSettings& trigger = run.sweeps.trigger;
  trigger.mode = NextTriggerMode(trigger.mode);
  ResetSweeps(run.sweeps, WindowChartColumns(), BoardClockNs());
}

// [ and ]: the level down or up a tenth of the scale's step (a code before
// there is a scale), within the converter's range; set from then on.
void MoveLevel(int tenths) {
  double step = run.view.scale.step > 0.0 ? run.view.scale.step / 10.0 : kVoltsPerCode;
  double level = run.sweeps.trigger.level + tenths * step;
  if (level > kMostTriggerVolts) level = kMostTriggerVolts;
  if (level < -kMostTriggerVolts) level = -kMostTriggerVolts;
  run.sweeps.trigger.level = level;
  run.levelSet = true;
}

void ToggleSlope() {
  TriggerSlope& slope = run.sweeps.trigger.slope;
  slope = slope == TriggerSlope::kRising ? TriggerSlope::kFalling : TriggerSlope::kRising;
}

void TogglePause() {
  run.view.paused = !run.view.paused;
  if (run.view.paused) return;
  EndWait(false);
}

// S: the window's readings into a capture CSV and its SVG plot in the
// current directory, and a line on the hint's row saying where (or why
// not) until the next key. Readings wait while the files are written.
void SaveSnapshot() {
  char program[64];
  ProgramVersion(program, sizeof program);
  SnapshotPlan plan{".",
                    program,
                    run.board.base,
                    run.board.controlCode,
                    run.board.averaging,
                    static_cast<int64_t>(run.secondsAcross * 1e9),
                    std::time(nullptr),
                    BoardClockNs()};
  SnapshotResult result;
  char line[160];
  if (WriteSnapshot(run.kept, plan, result)) {
    std::snprintf(line, sizeof line, " Saved %s and .svg: %llu readings, %.3g s%s", result.csvName,
                  static_cast<unsigned long long>(result.readings), result.seconds,
                  result.sinceChange ? " since the change" : "");
  } else {
    std::snprintf(line, sizeof line, " No snapshot: %s", std::strerror(result.error));
  }
  MoveTo(1, kScreenRows);
  Print("%-79.79s", line);
  run.saidOnHint = true;
  EndWait(false);
}

// Acts on one key; false when it leaves the view.
bool HandleKey(int key) {
  if (run.saidOnHint) {
    DrawHint();
    run.saidOnHint = false;
  }
  switch (key) {
    case kKeyEscape:
    case 'q':
    case 'Q':
      return false;
    case 'a':
    case 'A':
      RunCommand(AveragingCommand);
      break;
    case 'c':
    case 'C':
      RunCommand(ChannelCommand);
      break;
    case 'e':
    case 'E':
      RunCommand(SubChannelCommand);
      break;
    case ' ':
      ResetExtremes();
      break;
    case 'p':
    case 'P':
      TogglePause();
      break;
    case '+':
      ChangeTimeScale(1);
      break;
    case '-':
      ChangeTimeScale(-1);
      break;
    case 'h':
    case 'H':
      run.view.held = !run.view.held;
      break;
    case '?':
      ShowHelp();
      break;
    case 't':
    case 'T':
      NextTrigger();
      break;
    case '[':
      MoveLevel(-1);
      break;
    case ']':
      MoveLevel(1);
      break;
    case 'l':
    case 'L':
      run.levelSet = false;
      break;
    case '/':
      ToggleSlope();
      break;
    case 's':
    case 'S':
      SaveSnapshot();
      break;
    default:
      break;
  }
  return true;
}

// The shared options the view cannot apply: it runs until a key and writes
// no file.
constexpr int kRefusedByScope[] = {
    kOptReadings, kOptSeconds,  kOptContinuous, kOptRate,    kOptOutput,
    kOptFormat,   kOptNoHeader, kOptPlot,       kOptPlotLog, kOptJson,
    kOptFrom,     kOptLimit,    kOptQuiet,      kOptSettle,  0};

void PrintScopeUsage(const char* program) {
  char text[4096];
  std::snprintf(text, sizeof text,
                "Usage: %s scope [options]\n"
                "The live view: the readings of one input as a strip chart, with the\n"
                "histogram and figures of the last second. The board's place and input\n"
                "come from Q47ewin.cfg (never written) and the options; the keys change\n"
                "the input while it runs (? in the view).\n\n",
                program);
  AppendSharedHelp(kRefusedByScope, "", text, sizeof text);
  std::strncat(text, kScopeOptionsHelp, sizeof text - std::strlen(text) - 1);
  std::strncat(text,
               "\nExit status: 0 left with Esc or q, 2 a bad option, 3 no board at the address.\n",
               sizeof text - std::strlen(text) - 1);
  WriteAllTo(STDOUT_FILENO, text, std::strlen(text));
}

void StartView(bool settingsRead, const ScopeOptions& options) {
  run.view = ScopeView{};
  run.view.charset = TerminalSpeaksUtf8() ? Charset::kUtf8 : Charset::kAscii;
  run.view.settingsRead = settingsRead;
  run.secondsAcross = options.secondsAcross;
  TriggerSettings& trigger = run.sweeps.trigger;
  trigger.mode = options.triggerSet ? TriggerMode::kAuto : TriggerMode::kRoll;
  trigger.slope = options.slope;
  trigger.level = options.triggerLevel;
  trigger.holdoffNs = static_cast<long long>(options.holdoffSeconds * 1e9);
  trigger.hysteresis = TriggerHysteresis(0.0, 0.0);
  run.levelSet = options.triggerSet;
  run.periodicHysteresis = 0.0;
  run.lastEnd = -1;
  ResetKept(run.kept);
  ClearChart();
  MaximizeConsole();
  HideTextCursor();
  DrawHint();
  RestartClock(BoardClockNs());
  UseWindowPainter(&kPainter);
}

}  // namespace

int RunScope(const char* program, int argc, char** argv) {
  StartMessages(program, "scope");
  CaptureOptions options;
  ScopeOptions scopeOptions = DefaultScopeOptions();
  OwnOptions own{"scope", "", kScopeLongOptions, kRefusedByScope, TakeScopeOption, &scopeOptions};
  char error[512];
  if (!ParseOptions(own, argc, argv, options, error, sizeof error)) {
    Complain({error});
    return kExitUsage;
  }
  if (options.help || options.version) {
    if (options.help) PrintScopeUsage(program);
    if (!options.help) PrintVersion();
    return kExitDone;
  }
  if (options.inputs.count > 1) {
    Complain({"--input: the view shows one input (its keys change it)"});
    return kExitUsage;
  }
  options.quiet = true;  // the view says itself when the settings are the defaults
  BoardSetup setup;
  if (int status = PrepareBoard(options, setup)) return status;
  if (int status = ProbeBoard(setup)) return status;
  run.board = InputHandle(setup, 0);
  run.digitalInput = 0;
  StartView(setup.settingsRead, scopeOptions);
  for (;;) {
    while (!KeyPressed()) TakeReading();
    if (!HandleKey(TakeKey())) break;
  }
  CloseConsole();
  return kExitDone;
}
