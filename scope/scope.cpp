#include "scope/scope.h"

#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "board/ports.h"
#include "capture/stats.h"
#include "config/settings.h"
#include "console/charset.h"
#include "console/console.h"
#include "console/console_core.h"
#include "console/window.h"
#include "polled/commands.h"
#include "polled/polled.h"
#include "posix/clock.h"
#include "scope/chart.h"
#include "scope/histogram.h"
#include "scope/picture.h"
#include "scope/view.h"

namespace {

constexpr double kSecondsAcross[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
constexpr int kTimeScales = sizeof kSecondsAcross / sizeof kSecondsAcross[0];
constexpr int kDefaultTimeScale = 6;  // 10 s across
constexpr long long kBlockNs = 1'000'000'000;
constexpr int kMaxBins = kMaxPictureColumns;
constexpr int kExitDone = 0;
constexpr int kExitUsage = 2;
constexpr int kExitBoard = 3;

struct ScopeRun {
  BoardHandle board;  // the input and averaging read; the keys change them
  int digitalInput;   // of the last completed reading
  ScopeView view;
  ChartBin closed[kMaxBins];  // a ring: the bins whose time is over
  long long closedCount;
  ChartBin current;              // the bin readings go into now
  long long binEnd;              // monotonic ns
  ChartBin shownBins[kMaxBins];  // the bins the picture shows, oldest first
  CaptureStats block;            // the readings since blockStart
  long long blockStart;
  int timeScale;  // into kSecondsAcross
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
  return static_cast<long long>(kSecondsAcross[run.timeScale] * 1e9) / WindowChartColumns();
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

// A new block from `now`, nothing of the old one kept.
void StartBlock(long long now) {
  ResetCaptureStats(run.block);
  run.blockStart = now;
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
  StartBlock(now);
}

// Bins and blocks start again from `now` (after a wait with no readings: a
// prompt, a pause), so the wait leaves no gap in the chart.
void RestartClock(long long now) {
  run.binEnd = now + BinNs();
  StartBlock(now);
}

// The input or the averaging changed: a new bin, marked.
void MarkChange() {
  PushBin(run.current);
  run.current = EmptyBin();
  run.current.marker = true;
}

void ClearChart() {
  run.closedCount = 0;
  run.current = EmptyBin();
}

// One reading; while paused the board is read and nothing else changes.
void TakeReading() {
  BoardReading reading = ReadBoard(run.board);
  long long now = MonotonicNanoseconds();
  if (!reading.timedOut) run.digitalInput = reading.digitalInput;
  if (run.view.paused) return;
  double volts = ReadingVolts(reading);
  int code = reading.timedOut ? kNoCode : static_cast<int>(FlooredCode(reading));
  AddReading(run.block, code, run.digitalInput);
  if (code != kNoCode) {
    AddToBin(run.current, code, run.digitalInput);
    if (!(maxVolts >= volts)) maxVolts = volts;
    if (minVolts > volts) minVolts = volts;
  }
  if (now >= run.binEnd) CloseBin(now);
  if (now - run.blockStart >= kBlockNs) CloseBlock(now);
}

// The view record brought up to date for a picture `columns` wide, `rows` high.
void UpdateView(int columns, int rows) {
  ScopeView& view = run.view;
  int chartColumns = ChartColumns(columns);
  long long closed = run.closedCount < kMaxBins ? run.closedCount : kMaxBins;
  int take = static_cast<int>(closed < chartColumns - 1 ? closed : chartColumns - 1);
  if (take < 0) take = 0;
  for (int i = 0; i < take; ++i)
    run.shownBins[i] = run.closed[(run.closedCount - take + i) % kMaxBins];
  run.shownBins[take] = run.current;
  view.bins = run.shownBins;
  view.binCount = take + 1;
  view.adc = run.board.base;
  view.channel = ChannelOf(run.board.controlCode);
  view.subChannel = SubChannelOf(run.board.controlCode);
  view.averaging = run.board.averaging;
  view.secondsAcross = kSecondsAcross[run.timeScale];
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

std::size_t PaintPicture(bool whole, char* out, std::size_t room) {
  Compose();
  if (whole) ForgetPicture(run.shown, run.want.columns, run.want.rows);
  return PictureFrame(run.shown, run.want, TerminalCapabilities(), out, room);
}

const WindowPainter kPainter{PictureChanged, PaintPicture};

// The key hint on the console's row 24, the picture's last row.
void DrawHint() {
  MoveTo(1, kScreenRows);
  Print("%-79s", " Esc/q leave  ? keys  A C E input  Space extremes  P pause  +/- time  H hold");
}

// Runs one of polled mode's commands on the prompt row; a changed input or
// averaging is marked on the chart.
void RunCommand(void (*command)(BoardHandle&)) {
  BoardHandle before = run.board;
  ShowTextCursor();
  command(run.board);
  HideTextCursor();
  ClearScreen();  // the line of the sub-channel command may have scrolled it
  DrawHint();
  if (run.board.controlCode != before.controlCode || run.board.averaging != before.averaging)
    MarkChange();
  RestartClock(MonotonicNanoseconds());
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
  RestartClock(MonotonicNanoseconds());
}

void ChangeTimeScale(int by) {
  int scale = run.timeScale + by;
  if (scale < 0 || scale >= kTimeScales) return;
  run.timeScale = scale;
  ClearChart();
  RestartClock(MonotonicNanoseconds());
}

void TogglePause() {
  run.view.paused = !run.view.paused;
  if (!run.view.paused) RestartClock(MonotonicNanoseconds());
}

// Acts on one key; false when it leaves the view.
bool HandleKey(int key) {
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
      maxVolts = -6.0;
      minVolts = 6.0;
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
    default:
      break;
  }
  return true;
}

void PrintScopeUsage(FILE* out, const char* program) {
  std::fprintf(out,
               "Usage: %s scope [--help]\n"
               "The live view: the readings of the settings file's input as a strip chart,\n"
               "with the histogram and figures of the last second. Keys: ? in the view.\n",
               program);
}

void StartView(bool settingsRead) {
  run.view = ScopeView{};
  run.view.charset = TerminalSpeaksUtf8() ? Charset::kUtf8 : Charset::kAscii;
  run.view.settingsRead = settingsRead;
  run.timeScale = kDefaultTimeScale;
  ClearChart();
  MaximizeConsole();
  HideTextCursor();
  DrawHint();
  RestartClock(MonotonicNanoseconds());
  UseWindowPainter(&kPainter);
}

}  // namespace

int RunScope(const char* program, int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    PrintScopeUsage(stdout, program);
    return kExitDone;
  }
  if (argc > 1) {
    std::fprintf(stderr, "%s scope: unexpected argument '%s'\n", program, argv[1]);
    PrintScopeUsage(stderr, program);
    return kExitUsage;
  }
  if (const char* refused = OpenBoardPorts())
    std::fprintf(stderr, "%s scope: %s\n", program, refused);
  bool settingsRead = ReadConfig() != 0;
  run.board = SettingsHandle();
  run.digitalInput = 0;
  if (!ADInit(settings.adc, settings.controlCode)) {
    std::fprintf(stderr, "%s scope: Model Q47 not found at ADC %u\n", program, settings.adc);
    return kExitBoard;
  }
  StartView(settingsRead);
  for (;;) {
    while (!KeyPressed()) TakeReading();
    if (!HandleKey(TakeKey())) break;
  }
  CloseConsole();
  return kExitDone;
}
