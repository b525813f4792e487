// Pass/fail limits on the figures of a characterisation, as typed after
// --limit: [SCOPE:]NAME<=V, NAME>=V, NAME=V or NAME=V+-T (also V±T), where
// SCOPE is an averaging ("16:sigma<=40e-6") for noise or an input
// ("3/12:sigma<=0.0005") for scan, and without it the limit holds for
// every averaging or input.
#pragma once

constexpr int kMaxFigureLimits = 32;

enum class FigureTest { kAtMost, kAtLeast, kWithin };

struct FigureLimit {
  char name[16];
  int scopeA;  // -1: every row; the averaging, or the channel
  int scopeB;  // the sub-channel of a scan's input, else -1
  FigureTest test;
  double value;
  double tolerance;  // kWithin: 0 for "=V"
  const char* text;  // as typed
};

// Reads `text`; `names` is the null-ended list of the figures that may be
// named. False, with what is wrong in `why`, otherwise.
bool ParseFigureLimit(const char* text, const char* const* names, FigureLimit& limit,
                      const char*& why);

// True when `measured` meets the limit; bounds are inclusive.
bool FigurePasses(const FigureLimit& limit, double measured);

// True when the limit covers the row of averaging or input (a, b).
bool LimitCovers(const FigureLimit& limit, int a, int b);
