/*
 * Decides whether a command line starts the console program or is answered here with an exit
 * status. HandleArguments lets an empty line through, answers a lone --help or --version, and
 * gives every other line to TakeBoardOptions. That one reads all the words before it sets anything
 * on the ports, so a line with a bad word in it leaves them as they were. Statuses are 0 or more,
 * which keeps -1 free to mean "run the program". Complaints leave through Refuse with the usage on
 * standard error, while the answers asked for go to standard output and are checked by Flushed.
 */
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
  // A program can be started with no name or an empty one, and the messages still need something
  // to show.
  if (argc < 1 || !argv[0] || !*argv[0]) return "q47";
  const char* slash = std::strrchr(argv[0], '/');
  return slash ? slash + 1 : argv[0];
}

void PrintUsage(FILE* out, const char* name) {
  std::fprintf(out, "Usage: %s\n", name);
  // The ports linked in decide this, so q47 does not offer options that TakeBoardOptions would
  // refuse there.
  if (HasFloatingBusOption())
    std::fprintf(out, "       %s [--floating-bus] [--generator IN=SHAPE:AMPLITUDE:FREQUENCY]...\n",
                 name);
  // Nine names for eight lines, because the capture line shows the name twice. A new line here
  // needs its own `name` below.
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
        "                  most PCs: the probe then finds a \"board\" at every base\n"
        "  --generator IN=SHAPE:AMPLITUDE:FREQUENCY[:OFFSET]\n"
        "                  a signal on input C/E in place of its own, repeatable:\n"
        "                  sine, triangle, square or dc, such as 3/11=sine:4.5V:13Hz,\n"
        "                  0/5=square:250mV:1.5kHz:1V, 1/2=dc:-1.2V\n");
  std::printf(
      "  --help          show this help and exit\n"
      "  --version       show the version and exit\n"
      "\n"
      "More in the manual page q47(1): man q47 once installed, or from the source\n"
      "tree: man ./doc/q47.1\n");
}

// Standard output written whole, or the exit status for a write error.
int Flushed(const char* name) {
  // Output to a file or pipe is buffered, so a failed write may show only at the flush. The error
  // flag also catches one that failed earlier, during the printing.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "%s: cannot write to standard output\n", name);
  return 1;
}

}  // namespace

namespace {

// The usage on standard error after a one-line complaint; status 2.
int Refuse(const char* name, const char* complaint) {
  std::fprintf(stderr, "%s: %s\n\n", name, complaint);
  PrintUsage(stderr, name);
  std::fprintf(stderr, "'%s --help' shows the keys.\n", name);
  return 2;
}

// The value of the --generator at argv[i] ("--generator=G" or
// "--generator G", then moving i on), or null when argv[i] is another word.
const char* GeneratorValue(int argc, char** argv, int& i) {
  constexpr char kOption[] = "--generator";
  // Less the terminating null: 12 - 1 = 11 characters to compare.
  size_t length = sizeof kOption - 1;
  if (std::strncmp(argv[i], kOption, length) != 0) return nullptr;
  // "--generator=" with nothing after it gives an empty string, not null, so it still goes to
  // AddGenerator as a value.
  if (argv[i][length] == '=') return argv[i] + length + 1;
  // A longer word such as "--generators", or the option as the last word, is no match; the caller
  // then reports it as an unexpected argument.
  if (argv[i][length] != '\0' || i + 1 == argc) return nullptr;
  // With the option at i = 1 this returns argv[2] and leaves i at 2, so the caller's loop goes on
  // at 3.
  return argv[++i];
}

// The console program's options: --floating-bus and any --generator, set on
// the ports once all are read. -1 when the program is to run, else the status.
int TakeBoardOptions(int argc, char** argv, const char* name) {
  static SignalGenerators generators;  // 2 KiB: kept out of the stack
  bool floatingBus = false;
  char complaint[200];
  for (int i = 1; i < argc; ++i) {
    const char* problem = "";
    if (std::strcmp(argv[i], "--floating-bus") == 0) {
      // A real bus reads what the machine makes it read.
      if (!HasFloatingBusOption()) return Refuse(name, kFloatingBusRefusal);
      floatingBus = true;
    } else if (const char* value = GeneratorValue(argc, argv, i)) {
      // Generators gather in `generators` across the loop, which lets a second one for the same
      // input be refused.
      if (!AddGenerator(value, generators, problem)) {
        // A long value is cut to fit the buffer.
        std::snprintf(complaint, sizeof complaint, "--generator '%s': %s", value, problem);
        return Refuse(name, complaint);
      }
    } else {
      std::snprintf(complaint, sizeof complaint, "unexpected argument '%s'", argv[i]);
      return Refuse(name, complaint);
    }
  }
  // A real board's inputs carry what is wired to them.
  if (generators.count > 0 && !SetGenerators(generators)) return Refuse(name, kGeneratorRefusal);
  // Also called with false, when the option was not given.
  SetFloatingBus(floatingBus);
  return -1;
}

}  // namespace

int HandleArguments(int argc, char** argv) {
  if (argc <= 1) return -1;
  const char* name = ProgramName(argc, argv);
  bool help = std::strcmp(argv[1], "--help") == 0;
  // Looked for in the first word only: after a board option, --help is an unexpected argument.
  if (help || std::strcmp(argv[1], "--version") == 0) {
    if (argc > 2) {
      char complaint[200];
      std::snprintf(complaint, sizeof complaint, "unexpected argument '%s'", argv[2]);
      return Refuse(name, complaint);
    }
    if (help)
      PrintHelp(name);
    else
      std::printf("%s %s\n", name, Q47_VERSION);
    return Flushed(name);
  }
  return TakeBoardOptions(argc, argv, name);
}
