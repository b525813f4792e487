/*
 * Overwrites fixed-width lines in place, so new values cover the old ones without a clear.
 */
#include "polled/panel.h"

#include "console/console.h"

void PrintBlockStats(const BlockStats& stats) {
  MoveTo(kPanelColumn, 17);
  Print("Average     %8.4lf v       ", stats.mean);
  MoveTo(kPanelColumn, 19);
  Print("Standard deviation  %8.4lf v    ", stats.stdDev);
  MoveTo(kPanelColumn, kPanelLastRow);
  Print("Effective Resolution  %5.1lf   bits", stats.effRes);
}
