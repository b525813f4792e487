// The terminal back end's state: one record, handed down explicitly from
// the console's entry points (terminal.cpp) to the parts that do its jobs:
// writing (terminal_output.h), the frames' pacing (frame_pacing.h), the
// window and its notice (terminal_window.h), the terminal's modes
// (terminal_modes.h) and the keys' timing (terminal_input.h).
#pragma once

#include "console/frame.h"
#include "console/frame_pacing.h"
#include "console/terminal_input.h"
#include "console/terminal_modes.h"
#include "console/terminal_output.h"
#include "console/window.h"

struct Console {
  Terminal term;
  Output out;
  Input in;
  Shown shown;
  bool notice;    // the too-small notice is showing
  bool paintDue;  // the window is to be painted again whole (resize, resume)
  // A picture of the whole window in place of the model (console/window.h);
  // `painterWhole`: the window's content is not known to it.
  const WindowPainter* painter;
  bool painterWhole;
  Frames frames;
  KeyTests tests;
};
