#include "config/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Writes all of the bytes, resuming after partial writes and interrupts.
bool WriteAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t done = write(fd, bytes, length);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    bytes += done;
    length -= static_cast<std::size_t>(done);
  }
  return true;
}

// Writes the bytes, flushes them to the disk and closes: false if any step
// failed (a device with nothing to flush is no failure). Closes `fd` in
// every case.
bool WriteAndClose(int fd, const char* bytes, std::size_t length) {
  bool written = WriteAll(fd, bytes, length) && (fsync(fd) == 0 || errno == EINVAL);
  return close(fd) == 0 && written;
}

// The old way: the file emptied and written where it stands.
bool SaveInPlace(const char* path, const char* bytes, std::size_t length) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  return WriteAndClose(fd, bytes, length);
}

// The permission bits for a new file: 0666 less the umask.
mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Keeps the old owner and group where the system lets us (root saving a
// user's file); elsewhere the new file is the saver's, with the same bits.
void KeepOwner(int fd, const struct stat& old) {
  if (old.st_uid == geteuid() && old.st_gid == getegid()) return;
  if (fchown(fd, old.st_uid, old.st_gid) == 0) return;
  if (fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0) return;
}

// Flushes the directory entry of a rename; a failure here loses nothing
// that the rename has not already put in place.
void SyncDirectory(const char* dir) {
  int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The directory part of `path`, "." for a bare name.
void DirectoryOf(const char* path, char (&dir)[PATH_MAX]) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    std::snprintf(dir, sizeof dir, ".");
  } else if (slash == path) {
    std::snprintf(dir, sizeof dir, "/");
  } else {
    std::snprintf(dir, sizeof dir, "%.*s", static_cast<int>(slash - path), path);
  }
}

// Writes a new file beside `path` and renames it over it. `old` is the
// old file's status, or null when there is none. Sets `noNewFile` when the
// directory refuses to hold a new file.
bool SaveBeside(const char* path, const struct stat* old, const char* bytes, std::size_t length,
                bool& noNewFile) {
  char dir[PATH_MAX];
  DirectoryOf(path, dir);
  char temp[PATH_MAX + 32];
  std::snprintf(temp, sizeof temp, "%s/.Q47ewin.cfg.XXXXXX", dir);
  int fd = mkostemp(temp, O_CLOEXEC);
  if (fd < 0) {
    noNewFile = errno == EACCES || errno == EPERM || errno == EROFS;
    return false;
  }
  bool saved = fchmod(fd, old ? old->st_mode & 0777 : NewFileMode()) == 0;
  if (old != nullptr) KeepOwner(fd, *old);
  saved = WriteAndClose(fd, bytes, length) && saved;
  if (saved && rename(temp, path) == 0) {
    SyncDirectory(dir);
    return true;
  }
  // A file mounted on its own, or another user's in a sticky directory,
  // cannot be renamed over, only written.
  noNewFile = saved && (errno == EBUSY || errno == EPERM || errno == EACCES);
  unlink(temp);
  return false;
}

}  // namespace

// A symbolic link is resolved to its final target, which is replaced in its
// own directory: the link stays a link and keeps pointing where it did. A
// link whose target is missing is written through, which creates the target
// as opening the name for writing always did.
bool SaveFile(const char* name, const char* bytes, std::size_t length) {
  char resolved[PATH_MAX];
  const char* path = realpath(name, resolved) != nullptr ? resolved : name;
  struct stat old;
  if (path == name && lstat(name, &old) == 0 && S_ISLNK(old.st_mode)) {
    return SaveInPlace(name, bytes, length);
  }
  bool exists = stat(path, &old) == 0;
  if (exists) {
    int fd = open(path, O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    close(fd);
    // A device, or a file that has other names (a hard link the board
    // family's other program reads), is written where it stands, so that
    // every name sees the save.
    if (!S_ISREG(old.st_mode) || old.st_nlink > 1) return SaveInPlace(path, bytes, length);
  }
  bool noNewFile = false;
  if (SaveBeside(path, exists ? &old : nullptr, bytes, length, noNewFile)) return true;
  return noNewFile && SaveInPlace(path, bytes, length);
}
