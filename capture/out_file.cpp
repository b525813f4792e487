#include "capture/out_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix/write_all.h"

namespace {

void WriteBuffer(OutFile& out) {
  if (out.error == 0) out.error = WriteAllTo(out.fd, out.buffer, out.length);
  out.length = 0;
}

}  // namespace

int WriteAllTo(int fd, const char* bytes, size_t count) {
  errno = 0;
  if (WriteAll(fd, bytes, count)) return 0;
  return errno != 0 ? errno : EIO;  // a write that took nothing
}

bool OpenOutFile(OutFile& out, const char* path) {
  out.length = 0;
  out.error = 0;
  if (std::strcmp(path, "-") == 0) {
    UseOutFd(out, STDOUT_FILENO);
    return true;
  }
  int fd;
  do {
    fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    out.error = errno;
    return false;
  }
  out.fd = fd;
  out.owned = true;
  return true;
}

void UseOutFd(OutFile& out, int fd) {
  out.fd = fd;
  out.owned = false;
  out.length = 0;
  out.error = 0;
}

void Append(OutFile& out, const char* bytes, size_t count) {
  while (count > 0) {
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
    if (close(out.fd) != 0 && errno != EINTR && out.error == 0) out.error = errno;
    ok = ok && out.error == 0;
  }
  out.fd = -1;
  out.owned = false;
  return ok;
}
