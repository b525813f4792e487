#include "app/arguments.h"

#include <cstdio>
#include <cstring>

#include "board/ports.h"

#ifndef Q47_VERSION
#error "Q47_VERSION is set by the build"
#endif

namespace {

// The program's name as it was started, without its directory.
const char* ProgramName(int argc, char** argv) {
  if (argc < 1 || !argv[0] || !*argv[0]) return "q47";
  const char* slash = std::strrchr(argv[0], '/');
  return slash ? slash + 1 : argv[0];
}

void PrintUsage(FILE* out, const char* name) {
  std::fprintf(out, "Usage: %s\n", name);
  if (HasFloatingBusOption()) std::fprintf(out, "       %s --floating-bus\n", name);
  std::fprintf(out,
               "       %s --help | --version\n"
               "       %s capture [options]   (readings into a file: %s capture --help)\n"
               "       %s scope               (the live view: a chart of the readings)\n"
               "       %s noise [options]     (the noise at each averaging)\n"
               "       %s allan [options]     (the Allan deviation of a paced record)\n"
               "       %s scan [options]      (every input: level, noise, settling)\n"
               "       %s linearity [options] (DNL, INL and missing codes)\n"
               "       %s sine [options]      (SINAD, ENOB, THD, SFDR of a sine)\n",
               name, name, name, name, name, name, name, name, name);
}

void PrintHelp(const char* name) {
  PrintUsage(stdout, name);
  std::printf(
      "\n"
      "Bench test console for the Model Q47 16-bit A/D converter board: live\n"
      "averaged readings in volts with their maximum, minimum, mean, standard\n"
      "deviation and effective resolution. q47 reads the real board through the\n"
      "I/O ports (root or cap_sys_rawio); q47-sim has a simulated board at base\n"
      "address 600. Run it in a terminal of 80x24 or more; the settings are in\n"
      "Q47ewin.cfg in the current directory.\n"
      "\n"
      "Main menu:\n"
      "  1      the board's base address, in decimal (544, 552, ... 624)\n"
      "  2      polled mode: the live readings\n"
      "  Esc    leave: Y saves the settings, N does not\n"
      "Polled mode:\n"
      "  Space  reset the maximum and the minimum\n"
      "  A      averaging: + doubles, - halves (1 to 256), Enter keeps\n"
      "  C      A/D input channel: a key 0 to 3\n"
      "  E      external sub-channel: a key, then 0 to 15 and Enter\n"
      "  Esc    back to the main menu\n"
      "\n");
  if (HasFloatingBusOption())
    std::printf(
        "  --floating-bus  every I/O address without the board reads 0xFF, as on\n"
        "                  most PCs: the probe then finds a \"board\" at every base\n");
  std::printf(
      "  --help          show this help and exit\n"
      "  --version       show the version and exit\n"
      "\n"
      "More in the manual page q47(1): man q47 once installed, or from the source\n"
      "tree: man ./doc/q47.1\n");
}

// Standard output written whole, or the exit status for a write error.
int Flushed(const char* name) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "%s: cannot write to standard output\n", name);
  return 1;
}

}  // namespace

int HandleArguments(int argc, char** argv) {
  if (argc <= 1) return -1;
  const char* name = ProgramName(argc, argv);
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    PrintHelp(name);
    return Flushed(name);
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", name, Q47_VERSION);
    return Flushed(name);
  }
  if (argc == 2 && std::strcmp(argv[1], "--floating-bus") == 0 && HasFloatingBusOption()) {
    SetFloatingBus(true);
    return -1;
  }
  bool floatingBus = std::strcmp(argv[1], "--floating-bus") == 0;
  if (floatingBus && !HasFloatingBusOption()) {
    // A real bus reads what the machine makes it read.
    std::fprintf(stderr, "%s: --floating-bus is only for q47-sim's simulated bus\n\n", name);
  } else {
    bool optionFirst = floatingBus || std::strcmp(argv[1], "--help") == 0 ||
                       std::strcmp(argv[1], "--version") == 0;
    std::fprintf(stderr, "%s: unexpected argument '%s'\n\n", name, argv[optionFirst ? 2 : 1]);
  }
  PrintUsage(stderr, name);
  std::fprintf(stderr, "'%s --help' shows the keys.\n", name);
  return 2;
}
