#include "config/save.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/paths.h"
#include "posix/write_all.h"

namespace {

// Writes all of the bytes from the file's start, in one call unless it is
// interrupted.
bool WriteAllAtStart(int fd, const char* bytes, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    ssize_t n = pwrite(fd, bytes + done, length - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

constexpr int kCannotName = 250;  // an unnamed file that cannot be named here
constexpr int kLost = 251;        // the steps' process ended without a result

// The errno of a failed call, never 0.
int Failure() {
  return errno != 0 ? errno : EIO;
}

// Runs `steps` (giving 0, or an errno) in a child process and gives their
// result, so that a kill of the program in the middle of them cannot stop
// them halfway: the child goes on to their end. Where no child can be
// made, they run here. The child is a vfork one, which copies nothing (a
// fork would copy the page tables of a large process): it shares the
// program's memory until it ends, so the steps are system calls on local
// values only, with all signals held.
template <typename Steps>
int RunInVforkChild(Steps steps) {
  pid_t pid = vfork();
  if (pid < 0) return steps();
  if (pid == 0) _exit(steps());
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return kLost;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : kLost;
}

// False (EFBIG) when the process's file-size limit is below `length`: a
// write would stop there, partway.
bool WithinSizeLimit(std::size_t length) {
  rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  if (length <= limit.rlim_cur) return true;
  errno = EFBIG;
  return false;
}

// Makes sure of the disk room for `length` bytes of the file before any of
// its bytes change, its length left as it was. A file system that cannot
// reserve room writes over blocks the file holds already, so a file that
// grows is not saved there.
bool Reserve(int fd, off_t size, std::size_t length) {
  if (!WithinSizeLimit(length)) return false;
  int result;
  do {
    result = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  if (result == 0) return true;
  return (errno == EOPNOTSUPP || errno == ENOSYS) && static_cast<off_t>(length) <= size;
}

// The file written where it stands, never emptied first: with the room made
// sure of, the new bytes go over the old ones in one write and the old tail
// is cut off, in one go.
bool SaveInPlace(const char* path, const char* bytes, std::size_t length) {
  int fd = open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat now;
  bool saved = fstat(fd, &now) == 0 && S_ISREG(now.st_mode) && Reserve(fd, now.st_size, length) &&
               RunInVforkChild([&] {
                 bool written = WriteAllAtStart(fd, bytes, length) &&
                                ftruncate(fd, static_cast<off_t>(length)) == 0;
                 return written ? 0 : Failure();
               }) == 0 &&
               fsync(fd) == 0;
  return close(fd) == 0 && saved;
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

// The directory part of an absolute `path`.
void DirectoryOf(const char* path, char (&dir)[PATH_MAX]) {
  const char* slash = std::strrchr(path, '/');
  if (slash == path) {
    std::snprintf(dir, sizeof dir, "/");
  } else {
    std::snprintf(dir, sizeof dir, "%.*s", static_cast<int>(slash - path), path);
  }
}

using TempName = char[PATH_MAX + 32];

// A fresh name ".Q47ewin.cfg." and six random letters or digits in `dir`.
void PickTempName(const char* dir, TempName& temp) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6] = {};
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != sizeof random) {
    for (unsigned char& r : random) r = static_cast<unsigned char>(std::rand());
  }
  char suffix[7];
  for (int i = 0; i < 6; ++i) suffix[i] = kLetters[random[i] % (sizeof kLetters - 1)];
  suffix[6] = '\0';
  std::snprintf(temp, sizeof temp, "%s/.Q47ewin.cfg.%s", dir, suffix);
}

using ProcPath = char[64];

// The /proc entry of descriptor `fd`, made before the steps' child runs,
// which may only make system calls.
void ProcPathOf(int fd, ProcPath& path) {
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
}

// Gives the unnamed file `fd` the name `temp`: by the descriptor itself,
// the quicker way, where the process may (CAP_DAC_READ_SEARCH), else by its
// /proc entry `self`. 0, kCannotName (no /proc and no right), or the errno.
int LinkTemp(int fd, const char* self, const char* temp) {
  if (linkat(fd, "", AT_FDCWD, temp, AT_EMPTY_PATH) == 0) return 0;
  if (linkat(AT_FDCWD, self, AT_FDCWD, temp, AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno == ENOENT && access("/proc/self/fd", F_OK) != 0 ? kCannotName : Failure();
}

// The new file named `temp` (by LinkTemp when `unnamed`) and renamed over
// `path`: 0 or the errno of the step that failed, with the name it gave
// taken away again then.
int LinkAndRename(int fd, bool unnamed, const char* self, const char* temp, const char* path) {
  if (unnamed) {
    int linked = LinkTemp(fd, self, temp);
    if (linked != 0) return linked;
  }
  if (rename(temp, path) == 0) return 0;
  int error = Failure();
  if (unnamed) unlink(temp);
  return error;
}

// Puts the written new file in place of `path`, the link and the rename in
// one go: 0, kCannotName, or the errno of the step that failed. A name
// taken already is tried again with another.
int Commit(int fd, bool unnamed, const char* dir, TempName& temp, const char* path) {
  ProcPath self;
  ProcPathOf(fd, self);
  for (int tries = 0; tries < 100; ++tries) {
    if (unnamed) PickTempName(dir, temp);
    int result = RunInVforkChild([&] { return LinkAndRename(fd, unnamed, self, temp, path); });
    if (result == kLost && unnamed) unlink(temp);  // named before the steps' process was killed
    if (result != EEXIST || !unnamed) return result;
  }
  return EEXIST;
}

// A new file in `dir` to write: unnamed (`unnamed` set, `temp` empty) when
// `tryUnnamed` and the file system allows, so that a kill before it is named
// leaves nothing behind; else named `temp`. -1 when none can be made, with
// `noNewFile` set when the directory refuses one.
int CreateTemp(const char* dir, mode_t mode, bool tryUnnamed, TempName& temp, bool& unnamed,
               bool& noNewFile) {
  temp[0] = '\0';
  unnamed = tryUnnamed;
  int fd = tryUnnamed ? open(dir, O_TMPFILE | O_WRONLY | O_CLOEXEC, mode) : -1;
  if (fd >= 0) return fd;
  // EISDIR, EOPNOTSUPP or EINVAL: a kernel or file system without unnamed
  // files.
  unnamed = false;
  if (!tryUnnamed || errno == EISDIR || errno == EOPNOTSUPP || errno == EINVAL) {
    std::snprintf(temp, sizeof temp, "%s/.Q47ewin.cfg.XXXXXX", dir);
    fd = mkostemp(temp, O_CLOEXEC);
    if (fd < 0) temp[0] = '\0';
  }
  if (fd < 0) noNewFile = errno == EACCES || errno == EPERM || errno == EROFS;
  return fd;
}

// Fills the new file and flushes it to the disk, with the old file's bits
// and owner.
bool WriteNew(int fd, mode_t mode, const struct stat* old, const char* bytes, std::size_t length) {
  bool saved = fchmod(fd, mode) == 0;
  if (old != nullptr) KeepOwner(fd, *old);
  return WriteAll(fd, bytes, length) && fsync(fd) == 0 && saved;
}

// Writes a new file beside `path` and renames it over it. `old` is the
// old file's status, or null when there is none. Sets `noNewFile` when the
// directory refuses to hold a new file or to rename it over the old one.
bool SaveBeside(const char* path, const struct stat* old, const char* bytes, std::size_t length,
                bool& noNewFile) {
  char dir[PATH_MAX];
  DirectoryOf(path, dir);
  mode_t mode = old ? old->st_mode & 0777 : NewFileMode();
  TempName temp;
  bool unnamed = false;
  int fd = CreateTemp(dir, mode, true, temp, unnamed, noNewFile);
  if (fd < 0) return false;
  // The old file is held open over the rename, so that freeing it, which
  // takes the file system a while, comes after it.
  int held = old != nullptr ? open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
  int result = WriteNew(fd, mode, old, bytes, length) ? Commit(fd, unnamed, dir, temp, path) : EIO;
  if (result == kCannotName) {
    // Unnamed files that cannot be named here: a named one, then.
    close(fd);
    fd = CreateTemp(dir, mode, false, temp, unnamed, noNewFile);
    result = fd >= 0 && WriteNew(fd, mode, old, bytes, length) ? Commit(fd, false, dir, temp, path)
                                                               : EIO;
  }
  // The new file's bytes are on the disk already: closing it can tell
  // nothing more.
  if (fd >= 0) close(fd);
  if (held >= 0) close(held);
  if (result == 0) {
    SyncDirectory(dir);
    return true;
  }
  // A file mounted on its own, or another user's in a sticky directory,
  // cannot be renamed over, only written.
  noNewFile = noNewFile || result == EBUSY || result == EPERM || result == EACCES;
  if (!unnamed && temp[0] != '\0') unlink(temp);
  return false;
}

// Only a regular file that someone may write, and this process may open
// for writing, is saved over.
bool MaySaveOver(const char* path, const struct stat& old) {
  if (!S_ISREG(old.st_mode) || (old.st_mode & 0222) == 0) return false;
  int fd = open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool Save(const char* name, const char* bytes, std::size_t length) {
  char path[PATH_MAX];
  if (!ResolveLinks(name, path)) return false;
  struct stat old;
  bool exists = lstat(path, &old) == 0;
  if (exists && !MaySaveOver(path, old)) return false;
  // A file that has other names (a hard link the board family's other
  // program reads) is written where it stands, so that every name sees the
  // save.
  if (exists && old.st_nlink > 1) return SaveInPlace(path, bytes, length);
  bool noNewFile = false;
  if (SaveBeside(path, exists ? &old : nullptr, bytes, length, noNewFile)) return true;
  return exists && noNewFile && SaveInPlace(path, bytes, length);
}

}  // namespace

// Signals that would end the program (Ctrl-C, a hang-up) wait for the save
// to end, so that they never land between a new file's link and its rename
// or between the write over an old file and its cut to length: only SIGKILL
// can. SIGXFSZ is ignored, not held, so that it is not taken after.
bool SaveFile(const char* name, const char* bytes, std::size_t length) {
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction found;
  sigaction(SIGXFSZ, &ignore, &found);
  // The steps' process must be waited for, not reaped by the kernel.
  struct sigaction standard = ignore;
  standard.sa_handler = SIG_DFL;
  struct sigaction foundChild;
  sigaction(SIGCHLD, &standard, &foundChild);
  sigset_t all;
  sigset_t mask;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &mask);
  bool saved = Save(name, bytes, length);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  sigaction(SIGCHLD, &foundChild, nullptr);
  sigaction(SIGXFSZ, &found, nullptr);
  return saved;
}
