// Test-only: opens the board's ports as q47 does, then shows which ports
// the kernel lets this process read, each tried in a child of its own (a
// port outside the right ends it with SIGSEGV). It reads and never writes.
//
// Output: the refusal message, or one line per port ("544 read" or
// "543 SIGSEGV"), then the process's user, group and capability lines.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "board/ports.h"

namespace {

// The instruction itself, not PortInB, which refuses ports outside the right.
uint8_t RawInB(uint16_t port) {
  uint8_t value;
  __asm__ volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
  return value;
}

void TryRead(uint16_t port) {
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    RawInB(port);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
    std::printf("%u read\n", port);
  else if (WIFSIGNALED(status))
    std::printf("%u %s\n", port, WTERMSIG(status) == SIGSEGV ? "SIGSEGV" : "signal");
  else
    std::printf("%u failed\n", port);
}

void PrintIdentity() {
  std::FILE* file = std::fopen("/proc/self/status", "r");
  if (!file) return;
  char line[256];
  while (std::fgets(line, sizeof line, file))
    if (!std::strncmp(line, "Uid:", 4) || !std::strncmp(line, "Gid:", 4) ||
        !std::strncmp(line, "Cap", 3))
      std::fputs(line, stdout);
  std::fclose(file);
}

}  // namespace

int main() {
  const char* refused = OpenBoardPorts();
  if (refused) {
    std::printf("refused\n%s\n", refused);
  } else {
    for (uint16_t port : {543, 544, 628, 629}) TryRead(port);
  }
  PrintIdentity();
  return 0;
}
