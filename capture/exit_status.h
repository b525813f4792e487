// The exit statuses of every subcommand without a screen and of the live
// view, and the one order in which a run's ending picks one.
#pragma once

constexpr int kExitDone = 0;         // every limit passed, or none given
constexpr int kExitLimitFailed = 1;  // a limit failed
constexpr int kExitUsage = 2;        // a bad option, value or file, or an output that failed
constexpr int kExitBoard = 3;        // no board at the address, or it stopped answering
constexpr int kExitNotJudged = 4;    // readings that cannot answer the question asked

// What a run's ending says about it.
struct RunEnd {
  bool boardAnswered;   // no time-out
  bool outputsWritten;  // every output whole
  int signal;           // the signal that cut the run short, 0 for none
  int limitsFailed;
  int notJudged;  // limits or figures the readings could not answer
};

// 128 and the signal, as a shell reports a program the signal ended.
int SignalStatus(int signal);

// The exit status, in this order: kExitBoard when the board did not answer,
// kExitUsage when an output was lost, SignalStatus when a signal cut the run
// short, kExitLimitFailed when a limit failed, kExitNotJudged when something
// asked could not be judged, else kExitDone.
int ExitStatus(const RunEnd& end);
