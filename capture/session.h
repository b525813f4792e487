// The start and the end of a run of capture or a sibling subcommand: its
// messages, the port right and the settings, the board probe, the signals
// that stop it, and the exit status its ending gives.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "board/board.h"
#include "capture/exit_status.h"
#include "capture/options.h"

// Names the run in messages: "q47 capture: ...", and notes the time it
// started. Call first.
void StartMessages(const char* program, const char* subcommand);

// What StartMessages was given, and the start in ISO 8601 UTC
// ("2026-12-26T00:53:20Z").
const char* ProgramName();
const char* SubcommandName();
const char* StartedText();

// The run's name and the parts of the message, as one line on standard error.
void Complain(std::initializer_list<const char*> parts);

// "q47-sim capture 1.0": the program, the subcommand and the version, as
// --version and the files' headers name the run.
void ProgramVersion(char* text, size_t size);

// That and a line feed on standard output, for --version.
void PrintVersion();

// The board a run reads, once the settings file and the options are
// applied: every input with its channel and sub-channel filled in.
struct BoardSetup {
  uint32_t adc;
  uint32_t averaging;  // 1 to 256
  uint32_t settle;     // conversions thrown away after a switch of input
  InputList inputs;
  uint8_t controlCode;  // of the first input
  bool settingsRead;    // Q47ewin.cfg was read (else the defaults stand)
};

// The handle that reads input `index` of the setup at its averaging.
BoardHandle InputHandle(const BoardSetup& setup, int index);

// Asks for the port right (and drops a lent privilege), reads Q47ewin.cfg
// and applies the options over it into `setup` (the settings stay as the
// file gave them). 0, or the
// exit status having said why: an averaging from the file outside 1 to 256
// without --averaging is refused (2), naming the file, line and value.
// Touches no port.
int PrepareBoard(const CaptureOptions& options, BoardSetup& setup);

// 0 when a board answers at the setup's address; kExitBoard, having said
// "Model Q47 not found at ADC 600", otherwise.
int ProbeBoard(const BoardSetup& setup);

// Points the board at input `index` of the setup for the readings after it:
// with several inputs one conversion of it is taken and thrown away, since
// the board's result is always that of the previous command; with one,
// nothing is done.
void SelectInput(const BoardSetup& setup, int index);

// Ctrl-C, SIGTERM and SIGHUP only ask the run to stop (StopSignal); a reader
// that goes away is an EPIPE on the write, not a SIGPIPE. Undone by
// ReleaseStops; a second call before it does nothing.
void CatchStops();
void ReleaseStops();

// The signal that asked the run to stop, 0 while none did.
int StopSignal();

// Says on standard error that the board at `adc` gave `timeouts` time-outs:
// "the Model Q47 at ADC 600 stopped answering (16 time-outs)" when they
// ended the run (`stopped`), "... did not answer (3 time-outs)" otherwise.
void ComplainTimeouts(uint32_t adc, uint64_t timeouts, bool stopped);
