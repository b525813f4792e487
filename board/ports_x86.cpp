// The real ports: the processor's port instructions, with the kernel's
// per-thread port bitmap opened for the board's ports only. Until that
// right is had, and for any port outside it, no instruction is executed:
// reads give 0 and writes do nothing, as a bus with no board.
#include <sys/io.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/ports.h"
#include "board/privilege_linux.h"
#include "posix/clock.h"

namespace {

// Every base from 544 to 624, up to the last byte of a 32-bit read at
// base+1 of the highest: 544 to 628.
constexpr unsigned kFirstPort = 544;
constexpr unsigned kPortCount = 85;

constexpr int kMessageLine = 78;

bool portsOpen = false;

// True when the access of `bytes` bytes at `port` lies wholly in the opened range.
bool Allowed(uint16_t port, unsigned bytes) {
  return portsOpen && port >= kFirstPort && port + bytes <= kFirstPort + kPortCount;
}

char message[1024];

// The command that grants the right, naming this program where it fits a line.
void SetcapLine(char* line, size_t size) {
  char path[256];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  const char* prefix = "  setcap cap_sys_rawio+ep ";
  if (length > 0 && std::strlen(prefix) + length <= kMessageLine) {
    path[length] = '\0';
    std::snprintf(line, size, "%s%s", prefix, path);
  } else {
    std::snprintf(line, size, "%s/path/to/q47", prefix);
  }
}

// What the user can do, for this program file: the package's program is
// run by its group alone, and setcap on it would be undone by the next
// upgrade.
const char* NoPrivilegeMessage() {
  const char* first = "q47 has no right to the board's I/O ports (544 to 628).\n";
  const char* last = "Going on without the board: it will not be found.";
  switch (AdviceForThisProgram()) {
    case RightAdvice::kJoinGroup:
      std::snprintf(message, sizeof message,
                    "%sOnly the members of group %s get it from the package:\n"
                    "ask to be added to group %s, then log in again.\n%s",
                    first, kPackageGroup, kPackageGroup, last);
      break;
    case RightAdvice::kRightWithheld:
      std::snprintf(message, sizeof message,
                    "%sYou are in group %s, which the package gives the right to, but it did\n"
                    "not come: the file has lost it (sudo dpkg-reconfigure q47 gives it back),\n"
                    "or q47 was started where no privilege may be gained (under a debugger,\n"
                    "with no new privileges allowed, on a file system mounted nosuid).\n%s",
                    first, kPackageGroup, last);
      break;
    case RightAdvice::kSetcap: {
      char setcap[320];
      SetcapLine(setcap, sizeof setcap);
      std::snprintf(message, sizeof message,
                    "%sRun it as root, or give the program the right with:\n%s\n%s", first, setcap,
                    last);
      break;
    }
  }
  return message;
}

const char* LockdownMessage() {
  return "The kernel refuses the board's I/O ports (544 to 628) even with the right:\n"
         "it is locked down (see /sys/kernel/security/lockdown), which keeps\n"
         "port access from every program, root too. Boot without lockdown (often:\n"
         "with Secure Boot off) to use the board.\n"
         "Going on without the board: it will not be found.";
}

const char* NoPortAccessMessage(int error) {
  std::snprintf(message, sizeof message,
                "This system gives programs no access to the board's I/O ports.\n"
                "ioperm: %.60s\n"
                "The kernel may be built without it (CONFIG_X86_IOPL_IOPERM), or this is\n"
                "a virtual machine or container that does not pass ports through.\n"
                "Going on without the board: it will not be found.",
                std::strerror(error));
  return message;
}

const char* RefusalMessage(int error, bool hadRawIo) {
  if (error != EPERM) return NoPortAccessMessage(error);
  if (hadRawIo || KernelLockedDown()) return LockdownMessage();
  return NoPrivilegeMessage();
}

}  // namespace

uint8_t PortInB(uint16_t port) {
  if (!Allowed(port, 1)) return 0;
  uint8_t value;
  __asm__ volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
  return value;
}

uint32_t PortInD(uint16_t port) {
  if (!Allowed(port, 4)) return 0;
  uint32_t value;
  __asm__ volatile("inl %w1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

void PortOutB(uint16_t port, uint8_t value) {
  if (!Allowed(port, 1)) return;
  __asm__ volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

void PortOutD(uint16_t port, uint32_t value) {
  if (!Allowed(port, 4)) return;
  __asm__ volatile("outl %0, %w1" : : "a"(value), "Nd"(port));
}

const char* OpenBoardPorts() {
  bool hadRawIo = HasRawIoCapability();
  portsOpen = ioperm(kFirstPort, kPortCount, 1) == 0;
  int error = errno;
  if (!DropPrivilege()) {
    // Going on would read and write the settings file with a borrowed right.
    std::fputs("q47: could not give up the privilege it was started with; stopping.\n", stderr);
    std::exit(1);
  }
  return portsOpen ? nullptr : RefusalMessage(error, hadRawIo);
}

bool HasFloatingBusOption() {
  return false;
}

void SetFloatingBus(bool) {}

bool SetGenerators(const SignalGenerators&) {
  return false;
}

int64_t BoardClockNs() {
  return MonotonicNanoseconds();
}

void BoardSleepUntil(int64_t ns) {
  SleepTowards(ns, kBoardSleepSliceNs);
}
