#include "app/descriptors.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

bool OpenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lower ones are in use by now, so the open takes `fd` itself.
    int opened = open("/dev/null", fd == 1 ? O_RDONLY : O_WRONLY);
    if (opened < 0) return false;
    if (opened != fd) {
      close(opened);
      return false;
    }
  }
  return true;
}
