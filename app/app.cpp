/*
 * Runs the console program as a chain of keyboard-driven screens: start-up warnings, then a menu
 * loop that hands a choice to a dialog and redraws when it returns. The screens share the global
 * `settings`: the address dialog changes `adc` there, and the menu and the board probes read it
 * back. A value the dialog refused therefore stays in force after the user leaves it.
 */
#include "app/app.h"

#include <cstring>

#include "board/board.h"
#include "board/ports.h"
#include "config/scan.h"
#include "config/settings.h"
#include "console/console.h"
#include "polled/polled.h"

namespace {

// The start-up message when the board's ports cannot be had: the cause,
// one line after another from row 9, and a key wait.
void ShowPortsRefused(const char* message) {
  int row = 9;
  const char* line = message;
  while (*line) {
    const char* end = std::strchr(line, '\n');
    int length = end ? static_cast<int>(end - line) : static_cast<int>(std::strlen(line));
    MoveTo(1, row++);
    // The precision stops the print at the line break, since the text has no terminator there.
    Print("%.*s", length, line);
    line += length;
    if (*line == '\n') ++line;
  }
  // `row` is already one past the last line, so one row stays blank: two lines on rows 9 and 10
  // put the prompt on row 12.
  MoveTo(1, row + 1);
  Print("press any key to continue");
  GetKey();
  ClearScreen();
}

void ShowConfigWarning() {
  MoveTo(24, 10);
  Print("unable to read Q47EWIN.CFG file");
  MoveTo(26, 11);
  Print("press any key to continue");
  GetKey();
}

void DrawMainMenu() {
  ClearScreen();
  MoveTo(27, 4);
  Print("MODEL Q47");
  MoveTo(27, 6);
  Print("Main Menu");
  MoveTo(20, 8);
  Print("1) ADC              %u", settings.adc);
  MoveTo(20, 10);
  Print("2) Polled Mode Operation");
  MoveTo(18, 14);
  Print("Esc) Exit program");
}

// Takes one address line into `adc`; a line with no number leaves it.
void ReadAddress(char* line) {
  ClearScreen();
  MoveTo(1, 1);
  Print("Enter ADC (check your manual) ");
  GetKey();  // the first key after the prompt is taken and not shown
  if (!ReadLine(line)) return;
  ScanUnsigned(line, settings.adc);
}

}  // namespace

void StartUp() {
  // The refusal is kept until the window has been sized, and shown after that.
  const char* refused = OpenBoardPorts();
  MaximizeConsole();
  if (refused) ShowPortsRefused(refused);
  if (!ReadConfig()) ShowConfigWarning();
}

void AddressDialog(char* line) {
  for (;;) {
    ReadAddress(line);
    if (!IsValidAdc(settings.adc)) {
      Print("\n%u is not a valid ADC address \n", settings.adc);
      Print("press ENTER to try again");
    } else if (!ADInit(settings.adc, settings.controlCode)) {
      Print("\nModel Q47 not found at ADC %u\n", settings.adc);
      Print("press ENTER to try again, ESC to quit");
    } else {
      return;
    }
    if (GetKey() == kKeyEscape) return;
  }
}

void PolledEntry() {
  // Probed anew on each entry, because the address dialog can be left with an address where no
  // board answered.
  if (ADInit(settings.adc, settings.controlCode)) {
    PolledMode();
    return;
  }
  ClearScreen();
  Print("\nModel Q47 not found at ADC %u\n", settings.adc);
  Print("press any key to continue");
  GetKey();
}

void ExitDialog() {
  for (;;) {
    ClearScreen();
    Print("\nDo you wish to save configuration (Y/N)? ");
    int key = GetKey();
    if (key == 'Y' || key == 'y') {
      WriteConfig();
      break;
    }
    if (key == 'N' || key == 'n') break;
  }
  CloseConsole();
}

void MainMenu(char* line) {
  for (;;) {
    DrawMainMenu();
    switch (GetKey()) {
      case kKeyEscape:
        // The dialog has closed the console, so the menu must return and not draw again.
        ExitDialog();
        return;
      case '1':
        AddressDialog(line);
        break;
      case '2':
        PolledEntry();
        break;
      default:
        break;
    }
  }
}

int RunQ47() {
  static char line[kLineBufferSize];
  StartUp();
  MainMenu(line);
  return 0;
}
