// The program's own screens: start-up, the main menu and its dialogs.
#pragma once

// Start-up, then the main menu until the exit dialog ends; returns the exit
// status (0).
int RunQ47();

// Sizes the window, gets the board's ports and loads the settings, showing
// the warnings that apply and waiting for a key after each.
void StartUp();

// The main menu; returns once the exit dialog has closed the console.
// `line` is the 80-byte buffer every address entry reuses.
void MainMenu(char* line);

// Asks for a base address until one is accepted (the board answered there)
// or the user leaves with Escape; `adc` keeps the last value parsed.
void AddressDialog(char* line);

// Probes the board and runs polled mode when it answers; otherwise says so
// and waits for a key.
void PolledEntry();

// Asks whether to save, saves on Y, then closes the console.
void ExitDialog();
