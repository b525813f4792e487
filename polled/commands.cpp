/*
 * Turns key presses on row 24 into new averaging, channel and sub-channel values. Each prompt
 * loops until it gets an acceptable key or line, then stores the result in the board handle it was
 * passed. The overloads without arguments build a handle from the settings, run the matching
 * prompt on it and copy back only the field that prompt changes.
 */
#include "polled/commands.h"

#include "board/board.h"
#include "config/scan.h"
#include "config/settings.h"
#include "console/console.h"

namespace {

// Blanks the prompt area of row 24 (46 columns).
void ClearPromptRow() {
  MoveTo(1, 24);
  Print("%46s", "");
}

// One key's effect on the averaging count, kept within 1 to 256.
uint32_t StepAveraging(uint32_t value, int key) {
  if (key == '+') {
    // Doubling 0, or 2^31 which wraps to 0, gives 1 here, before the test for 0 below.
    value *= 2u;
    if (value == 0) value = 1;
  }
  if (key == '-') value /= 2u;
  // The count goes round at both ends: 1 halved is 0 and becomes 256, 256 doubled is 512 and
  // becomes 1.
  if (value == 0) {
    value = kMostAveraging;
  } else if (value > kMostAveraging) {
    value = 1;
  }
  return value;
}

}  // namespace

uint32_t SelectAveraging(uint32_t value) {
  int key = 0;
  while (key != kKeyEscape && key != kKeyEnter) {
    while (!KeyPressed()) {
      MoveTo(1, 24);
      Print("Press + increase, - decrease averaging, Enter to continue %-6u", value);
    }
    key = GetKey();
    // Enter and Escape go through this step too, so a start value of 1000 is brought to 1 even if
    // no other key is pressed.
    value = StepAveraging(value, key);
  }
  return value;
}

void AveragingCommand(BoardHandle& board) {
  board.averaging = SelectAveraging(board.averaging);
}

void ChannelCommand(BoardHandle& board) {
  int key = -1;
  ClearPromptRow();
  while (key < '0' || key > '3') {
    MoveTo(1, 24);
    Print("Enter channel ");
    key = GetKeyEcho();
  }
  board.controlCode = ControlCode(key - '0', SubChannelOf(board.controlCode));
  ClearPromptRow();
}

void SubChannelCommand(BoardHandle& board) {
  int32_t number = -1;
  char line[kLineBufferSize];
  ClearPromptRow();
  while (number < 0 || number > static_cast<int32_t>(kMaxSubChannel)) {
    MoveTo(1, 24);
    // The 27 blanks wipe a rejected entry before the cursor returns to column 19, one blank after
    // the 17-character prompt.
    Print("Enter sub channel%27s", "");
    MoveTo(19, 24);
    GetKey();  // the first key after the prompt is taken and not shown
    if (ReadLine(line)) ScanInt(line, number);
  }
  board.controlCode = ControlCode(ChannelOf(board.controlCode), number);
}

void AveragingCommand() {
  BoardHandle board = SettingsHandle();
  AveragingCommand(board);
  settings.averaging = board.averaging;
}

void ChannelCommand() {
  BoardHandle board = SettingsHandle();
  ChannelCommand(board);
  settings.controlCode = board.controlCode;
}

void SubChannelCommand() {
  BoardHandle board = SettingsHandle();
  SubChannelCommand(board);
  settings.controlCode = board.controlCode;
}
