/*
 * Formats into a fixed stack buffer and appends only what fits.
 */
#include "characterise/append_f.h"

#include <cstdarg>
#include <cstdio>

void AppendF(OutFile& out, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // vsnprintf returns the uncut length, so 2000 becomes 1023; an error appends nothing.
  if (n > 0) Append(out, text, static_cast<size_t>(n) < sizeof text ? n : sizeof text - 1);
}
