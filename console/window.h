// The whole terminal window, for a screen that draws its own picture in
// place of the 80x24 screen model (the live view: a larger window gives a
// larger picture, in UTF-8 where the terminal speaks it). The terminal back
// end keeps everything else: raw mode, keys, the pacing of frames and their
// status requests, the notice below 80x24, the endings and the restore.
#pragma once

#include <cstddef>

#include "console/terminfo.h"

struct WindowPainter {
  // True when the window does not show the picture as it stands now.
  bool (*differs)();
  // Writes into out[0, room) the bytes that bring the window towards the
  // picture, whole rows at a time within `budget` bytes (the first row that
  // changed whatever the budget), the rest left for the next frame;
  // `whole`: nothing the window shows is known (after a clear, a resize or
  // a resume), so every cell is written. Returns the length. Its frames are
  // paced as the console's are (frame_pacing.h), and drawn whole where the
  // terminal has synchronised output.
  std::size_t (*paint)(bool whole, char* out, std::size_t room, std::size_t budget);
};

// From now on frames show `painter`'s picture instead of the screen model;
// null gives the model back. The painter must outlive its use.
void UseWindowPainter(const WindowPainter* painter);

// The window's size in cells, as last read (at start, after a resize or a
// resume); 80x24 where the terminal does not say.
void WindowSize(int& columns, int& rows);

// The terminal's sequences, for a painter's cursor moves.
const Capabilities& TerminalCapabilities();
