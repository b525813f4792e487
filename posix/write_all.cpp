/*
 * Calls write on the rest of the buffer until none is left or it fails; a zero length succeeds
 * without a call.
 */
#include "posix/write_all.h"

#include <unistd.h>

#include <cerrno>

bool WriteAll(int fd, const void* bytes, std::size_t length) {
  const char* next = static_cast<const char*>(bytes);
  while (length > 0) {
    ssize_t n = write(fd, next, length);
    if (n > 0) {
      next += n;
      length -= static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}
