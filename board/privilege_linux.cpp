#include "board/privilege_linux.h"

#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

struct Capabilities {
  __user_cap_header_struct header;
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3];
};

bool GetCapabilities(Capabilities& caps) {
  std::memset(&caps, 0, sizeof caps);
  caps.header.version = _LINUX_CAPABILITY_VERSION_3;
  return syscall(SYS_capget, &caps.header, caps.data) == 0;
}

bool AnyCapability(const Capabilities& caps) {
  for (const __user_cap_data_struct& d : caps.data)
    if (d.effective || d.permitted || d.inheritable) return true;
  return false;
}

// Empties the effective, permitted and inheritable sets, and the ambient one.
bool ClearCapabilities() {
  Capabilities caps;
  std::memset(&caps, 0, sizeof caps);
  caps.header.version = _LINUX_CAPABILITY_VERSION_3;
  if (syscall(SYS_capset, &caps.header, caps.data) != 0) return false;
  // EINVAL: a kernel older than the ambient set.
  return prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) == 0 || errno == EINVAL;
}

// Every user and group id set to the real one, the groups first.
bool BecomeRealUser() {
  gid_t gid = getgid();
  uid_t uid = getuid();
  if (setresgid(gid, gid, gid) != 0) return false;
  if (setresuid(uid, uid, uid) != 0) return false;
  uid_t r, e, s;
  gid_t rg, eg, sg;
  if (getresuid(&r, &e, &s) != 0 || getresgid(&rg, &eg, &sg) != 0) return false;
  return r == uid && e == uid && s == uid && rg == gid && eg == gid && sg == gid;
}

// True when `group` is the process's group or one of its supplementary groups.
bool InGroup(gid_t group) {
  if (getegid() == group) return true;
  gid_t groups[256];
  int count = getgroups(256, groups);
  for (int i = 0; i < count; ++i)
    if (groups[i] == group) return true;
  return false;
}

bool AmbientEmpty() {
  for (int cap = 0; cap <= CAP_LAST_CAP; ++cap)
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, cap, 0, 0) == 1) return false;
  return true;
}

// True when the process holds more than its user's own rights: a
// capability, or another user or group id (a setuid or setgid bit).
bool WasLent() {
  Capabilities caps;
  uid_t r, e, saved;
  gid_t rg, eg, savedGroup;
  if (!GetCapabilities(caps) || AnyCapability(caps) || !AmbientEmpty()) return true;
  if (getresuid(&r, &e, &saved) != 0 || getresgid(&rg, &eg, &savedGroup) != 0) return true;
  return e != r || saved != r || eg != rg || savedGroup != rg;
}

}  // namespace

bool HasRawIoCapability() {
  Capabilities caps;
  if (!GetCapabilities(caps)) return false;
  return caps.data[CAP_TO_INDEX(CAP_SYS_RAWIO)].effective & CAP_TO_MASK(CAP_SYS_RAWIO);
}

bool KernelLockedDown() {
  std::FILE* file = std::fopen("/sys/kernel/security/lockdown", "r");
  if (!file) return false;
  char text[128] = {};
  size_t length = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  text[length] = '\0';
  return std::strstr(text, "[integrity]") || std::strstr(text, "[confidentiality]");
}

// After the drop the process still holds the port right. The kernel makes
// a process that got it from a setuid bit or a file capability non-dumpable
// only while fs.suid_dumpable is 0; with 1, any process of the user could
// ptrace it and drive the ports through it. Made non-dumpable here whatever
// the setting, it can be traced (and read through /proc) only with
// CAP_SYS_PTRACE.
bool DropPrivilege() {
  if (getuid() == 0) return true;
  bool lent = WasLent();
  if (!BecomeRealUser() || !ClearCapabilities()) return false;
  prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  if (lent &&
      (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0 || prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0)) {
    return false;
  }
  Capabilities caps;
  return GetCapabilities(caps) && !AnyCapability(caps) && AmbientEmpty();
}

RightAdvice AdviceFor(const char* path, uid_t owner, mode_t mode, bool packageGroup, bool member) {
  bool groupOnly = (mode & S_IXGRP) && !(mode & S_IXOTH);
  if (std::strcmp(path, kPackagedProgram) != 0 || owner != 0 || !packageGroup || !groupOnly)
    return RightAdvice::kSetcap;
  return member ? RightAdvice::kRightWithheld : RightAdvice::kJoinGroup;
}

RightAdvice AdviceForThisProgram() {
  char path[256];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  struct stat file;
  if (length <= 0 || stat("/proc/self/exe", &file) != 0) return RightAdvice::kSetcap;
  path[length] = '\0';
  const group* package = getgrnam(kPackageGroup);
  bool packageGroup = package && package->gr_gid == file.st_gid;
  return AdviceFor(path, file.st_uid, file.st_mode, packageGroup, InGroup(file.st_gid));
}
