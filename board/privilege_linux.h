// Linux process privilege around the port right: what the process holds,
// and giving up whatever a setuid bit or a file capability lent it.
#pragma once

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
