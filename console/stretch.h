// Stretches: how a row's changed cells go to the terminal, shared by the
// console's frames (frame.h) and the live view's pictures (scope/picture.h).
// A stretch runs from a changed cell to the last change that follows with
// fewer than kMoveLength unchanged cells between: writing those over costs
// less than moving the cursor past them (in the live view, whose cells may
// take several bytes, the same count of cells).
#pragma once

constexpr int kMoveLength = 8;  // about what a cursor move costs, in bytes

// The last cell of the stretch that starts at `first`, a changed cell of
// [0, end) where `want` differs from `have`.
template <typename Cell>
int StretchEnd(const Cell* have, const Cell* want, int first, int end) {
  int last = first;
  for (int i = first + 1; i < end && i - last <= kMoveLength; ++i) {
    if (want[i] != have[i]) last = i;
  }
  return last;
}
