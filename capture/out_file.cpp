/*
 * Collects output in the OutFile's buffer and passes it to a descriptor in large writes.
 * OpenOutFile or UseOutFd sets the state up, StartOutFile empties a file where that is wanted,
 * Append and EndRecord fill and release the buffer, and CloseOutFile ends it. The first failure
 * stays in `error`; from then on WriteBuffer only discards, so callers may go on appending and
 * look at the error later.
 */
#include "capture/out_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "config/paths.h"
#include "posix/clock.h"
#include "posix/write_all.h"

namespace {

// Writes the buffer; after a failure the file is cut back to what whole
// writes left, so that no record is left cut in the middle.
void WriteBuffer(OutFile& out) {
  if (out.error == 0) {
    out.error = WriteAllTo(out.fd, out.buffer, out.length);
    if (out.error == 0) {
      out.written += static_cast<off_t>(out.length);
    } else if (out.regular) {
      while (ftruncate(out.fd, out.written) != 0 && errno == EINTR) {
      }
    }
  }
  // Reset after a failure too: Append's loop needs room to appear after each call, or it would
  // copy 0 bytes for ever.
  out.length = 0;
}

// A pipe, FIFO, terminal or socket (any character device: /dev/null too).
bool IsStreamMode(mode_t mode) {
  return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISSOCK(mode);
}

bool IsStream(int fd) {
  struct stat status;
  return fd >= 0 && fstat(fd, &status) == 0 && IsStreamMode(status.st_mode);
}

void Identify(OutFile& out) {
  struct stat status;
  if (fstat(out.fd, &status) != 0) return;
  out.device = status.st_dev;
  out.inode = status.st_ino;
  out.regular = S_ISREG(status.st_mode);
  out.stream = IsStreamMode(status.st_mode);
  if (out.regular) out.written = lseek(out.fd, 0, SEEK_CUR);
  if (out.written < 0) out.written = 0;
}

}  // namespace

int WriteAllTo(int fd, const char* bytes, size_t count) {
  // Cleared first, so that a failure that sets no errno is not reported with a stale one.
  errno = 0;
  if (WriteAll(fd, bytes, count)) return 0;
  return errno != 0 ? errno : EIO;  // a write that took nothing
}

bool OpenOutFile(OutFile& out, const char* path) {
  UseOutFd(out, -1);
  if (std::strcmp(path, "-") == 0) {
    UseOutFd(out, STDOUT_FILENO);
    // UseOutFd leaves `regular`, device and inode unset; without this, SameOutFile could not match
    // standard output with a named file.
    Identify(out);
    return out.error == 0;
  }
  char resolved[PATH_MAX];
  if (!ResolveLinks(path, resolved)) {
    out.error = errno;
    return false;
  }
  int fd;
  do {
    // There is no O_TRUNC, because the contents must survive until StartOutFile. O_NOFOLLOW makes
    // the open fail if the last step has become a link since ResolveLinks looked.
    fd = open(resolved, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    out.error = errno;
    return false;
  }
  out.fd = fd;
  out.owned = true;
  Identify(out);
  return true;
}

bool SameOutFile(const OutFile& a, const OutFile& b) {
  return a.fd >= 0 && b.fd >= 0 && a.regular && b.regular && a.device == b.device &&
         a.inode == b.inode;
}

bool IsFdOf(const OutFile& out, int fd) {
  struct stat status;
  if (out.fd < 0 || !out.regular || fstat(fd, &status) != 0) return false;
  return out.device == status.st_dev && out.inode == status.st_ino;
}

bool StartOutFile(OutFile& out) {
  if (!out.owned || !out.regular) return true;
  while (ftruncate(out.fd, 0) != 0) {
    if (errno == EINTR) continue;
    out.error = errno;
    return false;
  }
  out.written = 0;
  return true;
}

void UseOutFd(OutFile& out, int fd) {
  out.fd = fd;
  out.owned = false;
  out.regular = false;
  out.lastWriteNs = 0;
  out.length = 0;
  out.error = 0;
  out.written = 0;
  out.device = 0;
  out.inode = 0;
  out.stream = IsStream(fd);
}

void EndRecord(OutFile& out) {
  if (!out.stream || out.length == 0) return;
  long long now = MonotonicNanoseconds();
  // With the last write at 100 ms, a record ended at 115 ms is held and one ended at 121 ms takes
  // it along. No timer runs, so a held record waits for a later call.
  if (now - out.lastWriteNs < kStreamHoldNs) return;
  WriteBuffer(out);
  out.lastWriteNs = now;
}

void Append(OutFile& out, const char* bytes, size_t count) {
  // With 65,500 bytes held, a 60-byte record would make 65,560, over 65,536, so the 65,500 go out
  // first.
  if (out.length + count > kOutBuffer) WriteBuffer(out);
  while (count > 0) {  // only a record longer than the buffer takes turns
    if (out.length == kOutBuffer) WriteBuffer(out);
    size_t room = kOutBuffer - out.length;
    size_t n = count < room ? count : room;
    std::memcpy(out.buffer + out.length, bytes, n);
    out.length += n;
    bytes += n;
    count -= n;
  }
}

void Append(OutFile& out, const TextLine& line) {
  Append(out, line.text, static_cast<size_t>(line.length));
}

void Append(OutFile& out, const char* text) {
  Append(out, text, std::strlen(text));
}

bool FlushOut(OutFile& out) {
  if (out.length > 0) WriteBuffer(out);
  return out.error == 0;
}

bool CloseOutFile(OutFile& out) {
  bool ok = FlushOut(out);
  if (out.owned && out.fd >= 0) {
    // A close can report a write error that came late; an earlier error is kept, since it came
    // first.
    if (close(out.fd) != 0 && errno != EINTR && out.error == 0) out.error = errno;
    ok = ok && out.error == 0;
  }
  out.fd = -1;
  out.owned = false;
  return ok;
}
