// An output file written through one fixed buffer: appending copies into it,
// and it goes to the file in one write each time the next record would not
// fit and at the end, so every write ends at a record (a CSV row) boundary.
// A stream (a pipe, FIFO, terminal or socket) is also written at the end of
// a record once kStreamHoldNs have passed since its last write, so a reader
// gets each row as it is made, or batched at most that long at high rates.
// Files are opened through the settings file's link walk, never through a
// link another user planted, and none is emptied before all are known good.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "capture/text_line.h"

constexpr size_t kOutBuffer = 1 << 16;
// How long a stream may hold whole records before they are written: a row
// waits at most this plus the time to the next row.
constexpr long long kStreamHoldNs = 20'000'000;

struct OutFile {
  int fd = -1;
  bool owned = false;         // opened here, so closed here
  bool regular = false;       // a regular file, so it can be cut back after a failed write
  bool stream = false;        // a pipe, FIFO, terminal or socket: a reader waits on each record
  long long lastWriteNs = 0;  // monotonic time of the last write to a stream
  int error = 0;              // errno of the first failed open or write; 0 while all went well
  off_t written = 0;          // bytes the file holds from whole writes
  dev_t device = 0;           // what the descriptor names, to tell the same file named twice
  ino_t inode = 0;
  size_t length = 0;
  char buffer[kOutBuffer];
};

// Writes all of `bytes` to `fd` at once, resumed after a signal or a short
// write; the errno of a failure, or 0.
int WriteAllTo(int fd, const char* bytes, size_t count);

// Opens `path` for writing ("-" is standard output) without emptying it: the
// name is followed as ResolveLinks follows it (no link planted by another
// user in a sticky directory) and the last step takes no link at all.
// False, with `out.error` set, when it cannot be opened.
bool OpenOutFile(OutFile& out, const char* path);

// True when the two name the same regular file (device and inode), as two
// names of one file, or a name of standard output and "-". Devices such as
// /dev/null may be named twice.
bool SameOutFile(const OutFile& a, const OutFile& b);

// True when `out` is the regular file that descriptor `fd` has open.
bool IsFdOf(const OutFile& out, int fd);

// Empties a regular file opened by OpenOutFile, once all outputs are known
// good; false with `out.error` set when it cannot.
bool StartOutFile(OutFile& out);

// Writes to an already open descriptor (standard output or error), or to
// none (-1); either way with no error and nothing buffered. Tells a stream.
void UseOutFd(OutFile& out, int fd);

// Appends one record; when it does not fit beside what is buffered, the
// buffer is written first. After a failed write nothing more is written.
// Makes no system call while the buffer has room.
void Append(OutFile& out, const char* bytes, size_t count);
void Append(OutFile& out, const TextLine& line);
void Append(OutFile& out, const char* text);

// Ends a record (a row, a header): a stream whose last write is
// kStreamHoldNs old gets what is buffered now. Reads the clock only for a
// stream; no system call otherwise.
void EndRecord(OutFile& out);

// Writes what the buffer holds; false once any write has failed. A regular
// file is then cut back to its last whole write.
bool FlushOut(OutFile& out);

// Flushes and, for a file opened here, closes it; false when anything was lost.
bool CloseOutFile(OutFile& out);
