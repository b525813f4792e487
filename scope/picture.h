// The live view's picture of the whole window, cell by cell, and the frame
// that brings a window from one picture to the next: a pure function of the
// two pictures and the terminal's sequences (bytes out, no I/O).
#pragma once

#include <cstddef>

#include "console/terminfo.h"

constexpr int kMaxPictureColumns = 320;  // a larger window shows this much of it
constexpr int kMaxPictureRows = 120;
// A cell the window may show anything in.
constexpr char32_t kUnknownCell = 0xFFFFFFFF;

struct Picture {
  int columns;
  int rows;
  char32_t cells[kMaxPictureRows][kMaxPictureColumns];  // code points, ' ' blank
  bool cursorVisible;
  int cursorColumn;  // 1-based, where it shows
  int cursorRow;
};

// `columns` x `rows` (at most the maximum) of blanks, the cursor hidden.
void ClearPicture(Picture& picture, int columns, int rows);

// What a window shows when nothing of it is known: every cell unknown, the
// cursor taken for visible.
void ForgetPicture(Picture& picture, int columns, int rows);

// True when a window showing `shown` does not show `want`.
bool PictureDiffers(const Picture& shown, const Picture& want);

// The UTF-8 bytes of one code point into out (4 bytes of room); returns
// their count. A code point that UTF-8 cannot carry gives '?'.
int EncodeUtf8(char32_t point, char* out);

// The bytes that bring a window showing `shown` towards `want`, into
// out[0, room): the cursor hidden first when it is to be; then row by row
// each changed stretch after a cursor move (unchanged cells between two
// changes written over when fewer than a move costs), as many whole rows as
// fit; then the cursor, when visible, moved to its place and shown. The last
// cell of the last row is never written on a terminal that would scroll.
// `shown` becomes what the window shows after them. Returns the length.
std::size_t PictureFrame(Picture& shown, const Picture& want, const Capabilities& caps, char* out,
                         std::size_t room);
