/*
 * Runs the start and end of a subcommand: names it in messages, turns options and the settings
 * file into a BoardSetup, probes the board, switches between inputs and catches the signals that
 * stop a run. The names and start time sit in variables of this file that Complain and the version
 * text read, so StartMessages comes first. PrepareBoard fills the setup that ProbeBoard,
 * InputHandle and SelectInput then take as given. Signals reach the run only as a number left in
 * stopSignal, which it has to poll through StopSignal.
 */
#include "capture/session.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "board/ports.h"
#include "capture/out_file.h"
#include "config/settings.h"
#include "posix/utc_text.h"

#ifndef Q47_VERSION
#error "Q47_VERSION is set by the build"
#endif

namespace {

const char* programName = "q47";
const char* subcommandName = "capture";
char started[kUtcTextSize] = "";

// The averaging's line in the settings file, counted from 1.
constexpr int kAveragingLine = 3;

// Shared with the signal handler, hence the one type that C++ lets a handler write and the code
// outside it read.
volatile sig_atomic_t stopSignal = 0;

// Only stores the number, since little else may be done inside a handler; a later signal replaces
// an earlier one.
void OnStop(int signal) {
  stopSignal = signal;
}

// The order ties each signal to its slot in `before`; a signal added here needs that array and
// both loops over 4 widened too.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
struct sigaction before[4];
bool stopsCaught = false;

}  // namespace

// Keeps the pointers, not copies, so both strings must outlive every later message.
void StartMessages(const char* program, const char* subcommand) {
  programName = program;
  subcommandName = subcommand;
  UtcText(time(nullptr), started, sizeof started);
}

const char* ProgramName() {
  return programName;
}

const char* SubcommandName() {
  return subcommandName;
}

const char* StartedText() {
  return started;
}

void Complain(std::initializer_list<const char*> parts) {
  char text[1400];
  std::snprintf(text, sizeof text, "%s %s: ", programName, subcommandName);
  // The 2 held back are for the line feed and the terminator: an overlong message is cut short but
  // still ends its line.
  for (const char* part : parts) std::strncat(text, part, sizeof text - std::strlen(text) - 2);
  std::strcat(text, "\n");
  WriteAllTo(STDERR_FILENO, text, std::strlen(text));
}

void ProgramVersion(char* text, size_t size) {
  std::snprintf(text, size, "%s %s %s", programName, subcommandName, Q47_VERSION);
}

void PrintVersion() {
  char text[128];
  // One byte is held back for the line feed added next.
  ProgramVersion(text, sizeof text - 1);
  std::strcat(text, "\n");
  WriteAllTo(STDOUT_FILENO, text, std::strlen(text));
}

namespace {

// The averaging the file gave, when it is one a reading can be taken with
// in time; refused otherwise unless --averaging overrides it.
bool AveragingUsable(const CaptureOptions& o, bool fileRead) {
  // An averaging option wins over the file, and without a file the defaults stand, so the file's
  // value matters in neither case.
  if (o.averaging > 0 || !fileRead) return true;
  if (settings.averaging >= 1 && settings.averaging <= kMostAveraging) return true;
  char value[24], line[8];
  std::snprintf(value, sizeof value, "%u", settings.averaging);
  std::snprintf(line, sizeof line, "%d", kAveragingLine);
  char most[16];
  std::snprintf(most, sizeof most, "%u", kMostAveraging);
  Complain({"Q47ewin.cfg, line ", line, ": averaging ", value, " is not from 1 to ", most,
            " (--averaging overrides it)"});
  return false;
}

// A negative channel or sub-channel means it was not given; each is filled on its own from the
// settings' control code, so an input may take one from the option and the other from the file.
void FillInputs(const CaptureOptions& o, BoardSetup& setup) {
  setup.inputs = o.inputs;
  for (int i = 0; i < setup.inputs.count; ++i) {
    Input& input = setup.inputs.inputs[i];
    if (input.channel < 0) input.channel = ChannelOf(settings.controlCode);
    if (input.subChannel < 0) input.subChannel = SubChannelOf(settings.controlCode);
  }
}

// A limit for one input must name an input the run reads.
bool LimitsMatchInputs(const CaptureOptions& o, const BoardSetup& setup) {
  // Compares with the filled-in inputs, so FillInputs has to run before this; a limit with a
  // negative channel covers every input and is passed over.
  for (int i = 0; i < o.limitCount; ++i) {
    const Limit& limit = o.limits[i];
    if (limit.channel < 0 || FindInput(setup.inputs, limit.channel, limit.subChannel) >= 0)
      continue;
    Complain({"--limit '", limit.text, "': names an input that is not read"});
    return false;
  }
  return true;
}

}  // namespace

int PrepareBoard(const CaptureOptions& o, BoardSetup& setup) {
  if (o.floatingBus && !HasFloatingBusOption()) {
    Complain({kFloatingBusRefusal});
    return kExitUsage;
  }
  SetFloatingBus(o.floatingBus);
  if (o.generators.count > 0 && !SetGenerators(o.generators)) {
    Complain({kGeneratorRefusal});
    return kExitUsage;
  }
  // A refusal here is reported but does not end the run, which goes on to the settings.
  if (const char* refused = OpenBoardPorts()) Complain({refused});
  bool fileRead = ReadConfig() != 0;
  setup.settingsRead = fileRead;
  if (!fileRead && !o.quiet)
    Complain({"Q47ewin.cfg could not be read: using the default settings"});
  if (!AveragingUsable(o, fileRead)) return kExitUsage;
  // An address of 0 stands for not given, so the settings' address is taken.
  setup.adc = o.base ? o.base : settings.adc;
  setup.averaging = o.averaging > 0 ? static_cast<uint32_t>(o.averaging) : settings.averaging;
  if (setup.averaging == 0) setup.averaging = 1;  // a reading takes one for 0
  // Here 0 is a real choice, no extra conversions, so only a negative value brings in the default.
  setup.settle = o.settle >= 0 ? static_cast<uint32_t>(o.settle) : kDefaultSettle;
  FillInputs(o, setup);
  const Input& first = setup.inputs.inputs[0];
  setup.controlCode = ControlCode(first.channel, first.subChannel);
  return LimitsMatchInputs(o, setup) ? 0 : kExitUsage;
}

int ProbeBoard(const BoardSetup& setup) {
  if (ADInit(setup.adc, setup.controlCode)) return 0;
  char adc[16];
  std::snprintf(adc, sizeof adc, "%u", setup.adc);
  Complain({"Model Q47 not found at ADC ", adc});
  return kExitBoard;
}

BoardHandle InputHandle(const BoardSetup& setup, int index) {
  const Input& input = setup.inputs.inputs[index];
  return BoardHandle{static_cast<uint16_t>(setup.adc), ControlCode(input.channel, input.subChannel),
                     setup.averaging};
}

void SelectInput(const BoardSetup& setup, int index) {
  if (setup.inputs.count == 1) return;
  BoardHandle one = InputHandle(setup, index);
  // One conversion for the previous input's result plus the settling ones: a settle of 3 makes a
  // single read of 4 conversions, whose result is dropped.
  one.averaging = 1 + setup.settle;
  ReadBoard(one);  // the previous input's result, then this input's while it settles
}

void CatchStops() {
  // A second pass would save our own handlers into `before`, and ReleaseStops could then never
  // restore the caller's.
  if (stopsCaught) return;
  stopsCaught = true;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  // Cleared before the handlers go in, so a stop left from an earlier run is forgotten but one
  // arriving during the loop is kept.
  stopSignal = 0;
  for (int i = 0; i < 4; ++i) {
    struct sigaction& a = action;
    struct sigaction ignore = a;
    ignore.sa_handler = SIG_IGN;
    sigaction(kStopSignals[i], kStopSignals[i] == SIGPIPE ? &ignore : &a, &before[i]);
  }
}

// Leaves stopSignal as it is, so StopSignal still tells what ended the run until the next
// CatchStops.
void ReleaseStops() {
  if (!stopsCaught) return;
  stopsCaught = false;
  for (int i = 0; i < 4; ++i) sigaction(kStopSignals[i], &before[i], nullptr);
}

int StopSignal() {
  return stopSignal;
}

void ComplainTimeouts(uint32_t adc, uint64_t timeouts, bool stopped) {
  char address[16], count[24];
  std::snprintf(address, sizeof address, "%u", adc);
  std::snprintf(count, sizeof count, "%llu", static_cast<unsigned long long>(timeouts));
  Complain({"the Model Q47 at ADC ", address,
            stopped ? " stopped answering (" : " did not answer (", count, " time-outs)"});
}
