// The live view's picture of the whole window, cell by cell, and the frame
// that brings a window from one picture to the next: a pure function of the
// two pictures and the terminal's sequences (bytes out, no I/O).
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/frame_engine.h"
#include "console/terminfo.h"

constexpr int kMaxPictureColumns = kMaxFrameColumns;  // a larger window shows this much of it
constexpr int kMaxPictureRows = kMaxFrameRows;

// A cell's colour, where the terminal has colours (the frame engine sends
// none where it does not, or NO_COLOR is set).
enum CellColour : uint8_t {
  kColourDefault = 0,
  kColourRed,
  kColourGreen,
  kColourYellow,
  kColourBlue,
  kColourMagenta,
  kColourCyan
};
// A cell the window may show anything in.
constexpr char32_t kUnknownCell = 0xFFFFFFFF;

struct Picture {
  int columns;
  int rows;
  char32_t cells[kMaxPictureRows][kMaxPictureColumns];  // code points, ' ' blank
  uint8_t colour[kMaxPictureRows][kMaxPictureColumns];  // a CellColour
  bool cursorVisible;
  int cursorColumn;  // 1-based, where it shows
  int cursorRow;
  int nextRow;  // of a shown picture: where the next frame cut short starts
};

// `columns` x `rows` (at most the maximum) of blanks in the default colour,
// the cursor hidden and placed nowhere.
void ClearPicture(Picture& picture, int columns, int rows);

// What a window shows when nothing of it is known: every cell unknown, the
// cursor taken for visible.
void ForgetPicture(Picture& picture, int columns, int rows);

// True when a window showing `shown` does not show `want`.
bool PictureDiffers(const Picture& shown, const Picture& want);

// The bytes that bring a window showing `shown` towards `want`, into
// out[0, room), by the frame engine's rules (console/frame_engine.h), as
// many whole rows as fit `budget` (the first one that changed whatever the
// budget); a window of another size is taken for one whose content is not
// known. `shown` becomes what the window shows after them. Returns the
// length.
std::size_t PictureFrame(Picture& shown, const Picture& want, const Capabilities& caps, char* out,
                         std::size_t room, std::size_t budget);
