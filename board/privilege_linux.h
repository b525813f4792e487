// Linux process privilege around the port right: what the process holds,
// and giving up whatever a setuid bit or a file capability lent it.
#pragma once

#include <sys/types.h>

// Where the Debian package installs q47, and the group it lets run it.
constexpr const char* kPackagedProgram = "/usr/bin/q47";
constexpr const char* kPackageGroup = "q47";

// True when CAP_SYS_RAWIO is in the effective set.
bool HasRawIoCapability();

// True when the kernel reports lockdown in integrity or confidentiality mode.
bool KernelLockedDown();

// Started by an ordinary user (real uid not 0): every user and group id set
// to the real ones, no capability left in the effective, permitted,
// inheritable or ambient set, and no new privilege through exec; where
// anything was lent, the process is then made non-dumpable, so that the
// user cannot ptrace it to use the port right it keeps. Started by root:
// nothing changes. Returns false when that could not be done or checked, the
// process then still holding something it was lent.
bool DropPrivilege();

// How a user whom the kernel refused the ports can get the right, told by
// the program file.
enum class RightAdvice {
  kSetcap,        // run it as root, or give the file the capability
  kJoinGroup,     // the package's program: be added to its group
  kRightWithheld  // the package's program run by a member: the right did not come
};

// The package's program is kPackagedProgram, root's, in kPackageGroup
// (`packageGroup`) and runnable by its group but not by others; for it a
// user outside the group (`member` false) is told to join, a member that
// the right did not reach. Any other file: kSetcap.
RightAdvice AdviceFor(const char* path, uid_t owner, mode_t mode, bool packageGroup, bool member);

// AdviceFor this process's own program file, its group looked up by name
// and the process's groups. Reads /proc and the group database: call only
// once the privilege is given up.
RightAdvice AdviceForThisProgram();
