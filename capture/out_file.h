// An output file written through one fixed buffer: appending copies into it,
// and it goes to the file in one write each time it is full and at the end.
#pragma once

#include <cstddef>

#include "capture/text_line.h"

constexpr size_t kOutBuffer = 1 << 16;

struct OutFile {
  int fd = -1;
  bool owned = false;  // opened here, so closed here
  int error = 0;       // errno of the first failed open or write; 0 while all went well
  size_t length = 0;
  char buffer[kOutBuffer];
};

// Writes all of `bytes` to `fd` at once, resumed after a signal or a short
// write; the errno of a failure, or 0.
int WriteAllTo(int fd, const char* bytes, size_t count);

// Creates or truncates `path` for writing ("-" is standard output). False,
// with `out.error` set, when it cannot be opened.
bool OpenOutFile(OutFile& out, const char* path);

// Writes to an already open descriptor (standard output or error), or to
// none (-1); either way with no error and nothing buffered.
void UseOutFd(OutFile& out, int fd);

// Appends; a full buffer is written first. After a failed write nothing more
// is written. Makes no system call while the buffer has room.
void Append(OutFile& out, const char* bytes, size_t count);
void Append(OutFile& out, const TextLine& line);
void Append(OutFile& out, const char* text);

// Writes what the buffer holds; false once any write has failed.
bool FlushOut(OutFile& out);

// Flushes and, for a file opened here, closes it; false when anything was lost.
bool CloseOutFile(OutFile& out);
