/*
 * Reduces a run's ending to one status; the first check that matches returns, so their order is
 * the precedence.
 */
#include "capture/exit_status.h"

int SignalStatus(int signal) {
  return 128 + signal;
}

int ExitStatus(const RunEnd& end) {
  if (!end.boardAnswered) return kExitBoard;
  if (!end.outputsWritten) return kExitUsage;
  if (end.signal) return SignalStatus(end.signal);
  if (end.limitsFailed) return kExitLimitFailed;
  return end.notJudged ? kExitNotJudged : kExitDone;
}
