#include "polled/polled.h"

#include <signal.h>

#include <cmath>

#include "board/board.h"
#include "config/settings.h"
#include "console/console.h"
#include "polled/block_stats.h"
#include "polled/commands.h"
#include "polled/panel.h"

double maxVolts = -6.0;
double minVolts = 6.0;

namespace {

constexpr int kPastLastReadingRow = kLastReadingRow + 1;

int readingRow = kFirstReadingRow;

// The digital input's state field, one Print.
void PrintDigitalInput() {
  MoveTo(kDigitalInputColumn, kDigitalInputRow);
  Print(kDigitalInputFormat, digitalInput == 1 ? kDigitalInputOn : kDigitalInputOff);
}

void PrintPanel() {
  MoveTo(kPanelColumn, kPanelFirstRow);
  Print("Maximum     %8.4lf v       ", maxVolts);
  MoveTo(kPanelColumn, 15);
  Print("Minimum     %8.4lf v       ", minVolts);
  MoveTo(kPanelColumn, 16);
  Print("Delta       %8.4lf v       ", std::fabs(maxVolts - minVolts));
  PrintBlockStats(blockStats);
}

// What ends a long reading early: a key waiting (it then acts as after any
// reading), or a window resize or resume that the console holds back until
// its next call (the screen is then painted again at once). Signals that end
// or stop the program are taken at once, in a reading too.
bool KeyOrSignalWaiting() {
  sigset_t pending;
  bool signalled = sigpending(&pending) == 0 &&
                   (sigismember(&pending, SIGWINCH) == 1 || sigismember(&pending, SIGCONT) == 1);
  return KeyPressed() || signalled;
}

// One reading: printed on the next row of the column, taken into the
// extremes and the block, then the state field; the panel after the tenth.
void TakeReading() {
  HideTextCursor();
  MoveTo(kReadingColumn, readingRow);
  ++readingRow;
  double reading = GetConv();
  Print(kReadingFormat, reading);
  if (!(maxVolts >= reading)) maxVolts = reading;
  if (minVolts > reading) minVolts = reading;
  UpdateBlockStats(blockStats, reading);
  PrintDigitalInput();
  if (readingRow == kPastLastReadingRow) {
    readingRow = kFirstReadingRow;
    PrintPanel();
  }
}

}  // namespace

void DrawPolledMenu() {
  unsigned channel = ChannelOf(settings.controlCode);
  unsigned subChannel = SubChannelOf(settings.controlCode);
  MoveTo(15, 1);
  Print("POLLED  MENU   Quarvendyne Model Q47");
  MoveTo(5, 3);
  Print("C) A/D input Channel    %u", channel);
  if (channel < 10) Print(" ");  // clears the second digit of a channel 10 to 15
  MoveTo(5, 4);
  Print("E) External sub-channel %u", subChannel);
  if (subChannel < 10) Print(" ");
  MoveTo(43, 3);
  Print("A) Averaging            %-10u", settings.averaging);  // as wide as any 32-bit count
  MoveTo(43, 4);
  Print(kDigitalInputLabel);
  PrintDigitalInput();
  MoveTo(7, 11);
  Print("Volts\n");
  MoveTo(1, 24);
  Print(" Press ESC for menu%46s", "");
}

void HandlePolledKey(int key, double& maximum, double& minimum) {
  if (key == 'A') AveragingCommand();
  if (key == 'C') ChannelCommand();
  if (key == 'E') {
    SubChannelCommand();
    // The Enter that ends the line on row 24 scrolls a 24-row window by one
    // row; the screen is drawn afresh and the readings go on at their row.
    ClearScreen();
  }
  if (key == ' ') {
    maximum = -6.0;
    minimum = 6.0;
  }
  DrawPolledMenu();
}

void PolledMode() {
  stopLongReading = KeyOrSignalWaiting;
  readingRow = kFirstReadingRow;
  ClearScreen();
  DrawPolledMenu();
  for (;;) {
    while (!KeyPressed()) TakeReading();
    int key = GetKey();
    if (key == kKeyEscape) {
      ShowTextCursor();
      stopLongReading = nullptr;
      return;
    }
    if (key >= 'a' && key <= 'z') key -= 32;
    HandlePolledKey(key, maxVolts, minVolts);
    ShowTextCursor();
  }
}
