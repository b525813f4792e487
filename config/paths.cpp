#include "config/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kMostLinks = 40;  // as the kernel: more is a loop

// The kernel's rule: in a sticky directory that everyone may write (as
// /tmp), a link is followed only by its owner, or when the directory's owner
// owns it, so no user can plant a link there for another to follow.
bool MayFollow(const struct stat& link, const struct stat& directory) {
  if (link.st_uid == geteuid()) return true;
  if ((directory.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
  return directory.st_uid == link.st_uid;
}

// The walk: `done` is the absolute path of the part already followed ("" for
// the root), `rest` what is left to follow.
struct Walk {
  char done[PATH_MAX];
  char rest[PATH_MAX];
  int links;
};

// Takes the next name off the front of `rest` into `part`; false when none
// is left. Sets `last` when no name follows it.
bool NextPart(Walk& walk, char (&part)[PATH_MAX], bool& last) {
  char* start = walk.rest;
  while (*start == '/') ++start;
  if (*start == '\0') return false;
  std::size_t length = std::strcspn(start, "/");
  std::memcpy(part, start, length);
  part[length] = '\0';
  char* after = start + length;
  std::memmove(walk.rest, after, std::strlen(after) + 1);
  last = walk.rest[std::strspn(walk.rest, "/")] == '\0';
  return true;
}

// Puts the link's target in front of what is left to follow.
bool Substitute(Walk& walk, const char* link) {
  char target[PATH_MAX];
  ssize_t length = readlink(link, target, sizeof target - 1);
  if (length < 0) return false;
  target[length] = '\0';
  std::size_t restLength = std::strlen(walk.rest);
  if (static_cast<std::size_t>(length) + restLength + 1 >= sizeof walk.rest) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memmove(walk.rest + length, walk.rest, restLength + 1);
  std::memcpy(walk.rest, target, length);
  if (target[0] == '/') walk.done[0] = '\0';
  return true;
}

// Follows one name from `done`: into a directory, or through a link.
bool Step(Walk& walk, const char* part, bool last) {
  if (std::strcmp(part, ".") == 0) return true;
  if (std::strcmp(part, "..") == 0) {
    char* slash = std::strrchr(walk.done, '/');
    if (slash != nullptr) *slash = '\0';  // ".." at the root stays there
    return true;
  }
  char next[PATH_MAX];
  std::size_t doneLength = std::strlen(walk.done);
  if (doneLength + 1 + std::strlen(part) >= sizeof next) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(next, walk.done, doneLength);
  next[doneLength] = '/';
  std::strcpy(next + doneLength + 1, part);
  struct stat status;
  if (lstat(next, &status) != 0) {
    if (errno != ENOENT || !last) return false;
  } else if (S_ISLNK(status.st_mode)) {
    struct stat directory;
    if (++walk.links > kMostLinks) {
      errno = ELOOP;
      return false;
    }
    if (lstat(walk.done[0] ? walk.done : "/", &directory) != 0) return false;
    if (!MayFollow(status, directory)) {
      errno = EACCES;
      return false;
    }
    return Substitute(walk, next);
  } else if (!last && !S_ISDIR(status.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  std::strcpy(walk.done, next);
  return true;
}

}  // namespace

// The root is "" in the walk, so that going down a level is always "/" and
// the name.
bool ResolveLinks(const char* name, char (&path)[PATH_MAX]) {
  Walk walk;
  walk.links = 0;
  walk.done[0] = '\0';
  if (name[0] != '/' && getcwd(walk.done, sizeof walk.done) == nullptr) return false;
  if (std::strcmp(walk.done, "/") == 0) walk.done[0] = '\0';
  if (std::strlen(name) >= sizeof walk.rest) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::strcpy(walk.rest, name);
  char part[PATH_MAX];
  bool last = false;
  while (NextPart(walk, part, last)) {
    if (!Step(walk, part, last)) return false;
  }
  std::strcpy(path, walk.done[0] ? walk.done : "/");
  return true;
}

std::FILE* OpenRegularFile(const char* name) {
  char path[PATH_MAX];
  struct stat status;
  if (!ResolveLinks(name, path) || lstat(path, &status) != 0 || !S_ISREG(status.st_mode)) {
    return nullptr;
  }
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "r");
  if (file == nullptr) close(fd);
  return file;
}
