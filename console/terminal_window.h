// The terminal's window and what it shows: the screen model at the top
// left, or a painter's picture of the whole window (window.h). A window
// smaller than 80x24 shows a notice instead of the screen; the program goes
// on underneath in the model, and the screen is painted again whole once
// the window is large enough. So is it after a stop and resume or any
// resize (the handlers only leave flags; the work is done in the next
// console call, and resizes while the terminal takes no output come to one
// repaint, made once it has taken what went before).
#pragma once

#include "console/screen.h"

struct Console;

// After a resize or a resume: the window's size read again, then the
// notice or the whole screen (into the output's pending bytes).
void PaintWindow(Console& c);

// What the terminal shows is forgotten: the next frame paints it all.
void Repaint(Console& c);

// True when the window shows the model, or the painter's picture.
bool WindowShown(const Console& c, const Screen& model);

// Appends the frame of the model, or the painter's bytes as far as they
// fit (the terminal's cursor is then wherever they left it).
void MakeWindowFrame(Console& c, const Screen& model);
