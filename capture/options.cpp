#include "capture/options.h"

#include <getopt.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "board/ports.h"

namespace {

enum OptionKey {
  kReadings = 'n',
  kSeconds = 's',
  kChannel = 'c',
  kSubChannel = 'e',
  kAveraging = 'a',
  kBase = 'b',
  kOutput = 'o',
  kPlot = 'p',
  kLimit = 'l',
  kQuiet = 'q',
  kHelp = 'h',
  kFloatingBus = 256,  // long only
};

constexpr char kShortOptions[] = ":n:s:c:e:a:b:o:p:l:qh";

const option kLongOptions[] = {
    {"readings", required_argument, nullptr, kReadings},
    {"seconds", required_argument, nullptr, kSeconds},
    {"channel", required_argument, nullptr, kChannel},
    {"sub-channel", required_argument, nullptr, kSubChannel},
    {"averaging", required_argument, nullptr, kAveraging},
    {"base", required_argument, nullptr, kBase},
    {"output", required_argument, nullptr, kOutput},
    {"plot", required_argument, nullptr, kPlot},
    {"limit", required_argument, nullptr, kLimit},
    {"quiet", no_argument, nullptr, kQuiet},
    {"floating-bus", no_argument, nullptr, kFloatingBus},
    {"help", no_argument, nullptr, kHelp},
    {nullptr, 0, nullptr, 0},
};

// The long name of an option key, for messages.
const char* LongName(int key) {
  for (const option& o : kLongOptions)
    if (o.name && o.val == key) return o.name;
  return "?";
}

// A whole decimal number, or hexadecimal after "0x" when `hex` allows it.
bool WholeNumber(const char* text, uint64_t& value, bool hex = false) {
  int radix = 10;
  if (hex && (std::strncmp(text, "0x", 2) == 0 || std::strncmp(text, "0X", 2) == 0)) {
    text += 2;
    radix = 16;
  }
  const char* end = text + std::strlen(text);
  if (text == end) return false;
  auto [ptr, ec] = std::from_chars(text, end, value, radix);
  return ec == std::errc() && ptr == end;
}

bool InRange(const char* text, int low, int high, int& value) {
  uint64_t n;
  if (!WholeNumber(text, n) || n < static_cast<uint64_t>(low) || n > static_cast<uint64_t>(high))
    return false;
  value = static_cast<int>(n);
  return true;
}

bool Seconds(const char* text, double& value) {
  const char* end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, value);
  return text != end && ec == std::errc() && ptr == end && std::isfinite(value) && value > 0.0;
}

struct Parser {
  CaptureOptions& options;
  char* error;
  size_t errorSize;
  bool sawReadings = false;
  bool sawSeconds = false;
};

bool Fail(Parser& p, const char* what, const char* text, const char* expected) {
  std::snprintf(p.error, p.errorSize, "%s '%s': %s", what, text, expected);
  return false;
}

bool BadValue(Parser& p, int key, const char* expected) {
  std::snprintf(p.error, p.errorSize, "--%s '%s': %s", LongName(key), optarg, expected);
  return false;
}

// One option and its value; false with the message on a bad value.
bool TakeOption(Parser& p, int key) {
  CaptureOptions& o = p.options;
  uint64_t n = 0;
  switch (key) {
    case kReadings:
      p.sawReadings = true;
      if (!WholeNumber(optarg, n) || n == 0) return BadValue(p, key, "a whole number from 1");
      o.readings = n;
      return true;
    case kSeconds:
      p.sawSeconds = true;
      if (!Seconds(optarg, o.seconds)) return BadValue(p, key, "a number of seconds above 0");
      return true;
    case kChannel:
      return InRange(optarg, 0, 3, o.channel) || BadValue(p, key, "a channel from 0 to 3");
    case kSubChannel:
      return InRange(optarg, 0, 15, o.subChannel) || BadValue(p, key, "a sub-channel from 0 to 15");
    case kAveraging:
      return InRange(optarg, 1, 256, o.averaging) ||
             BadValue(p, key, "an averaging count from 1 to 256");
    case kBase:
      if (!WholeNumber(optarg, n, true) || n > UINT32_MAX || !IsValidAdc(static_cast<uint32_t>(n)))
        return BadValue(p, key, "one of the base addresses 544, 552, ... 624 (0x220 to 0x270)");
      o.base = static_cast<uint32_t>(n);
      return true;
    case kOutput:
      o.output = optarg;
      return *optarg || BadValue(p, key, "a file name, or - for standard output");
    case kPlot:
      o.plot = optarg;
      return *optarg || BadValue(p, key, "a file name");
    case kLimit:
      if (o.limitCount == kMaxLimits) return BadValue(p, key, "too many limits");
      return ParseLimit(optarg, o.limits[o.limitCount++]) ||
             BadValue(p, key, "a limit such as mean=1.25+-0.01, sigma<=0.0005, eres>=14");
    case kQuiet:
      o.quiet = true;
      return true;
    case kFloatingBus:
      o.floatingBus = true;
      return true;
    case kHelp:
      o.help = true;
      return true;
    default:
      return false;
  }
}

// The option getopt_long stopped at: a long one as typed (unknown, or given
// a value it takes none of), else "-z" for a short one, also inside a
// cluster such as -qz.
const char* Unknown(char** argv, char (&shortName)[3]) {
  const char* typed = argv[optind - 1];
  if (optopt == 0 || std::strncmp(typed, "--", 2) == 0) return typed;
  shortName[0] = '-';
  shortName[1] = static_cast<char>(optopt);
  shortName[2] = '\0';
  return shortName;
}

// The option whose value is missing, by its long name.
const char* ValueMissing(char (&longName)[32]) {
  std::snprintf(longName, sizeof longName, "--%s", LongName(optopt));
  return longName;
}

}  // namespace

bool ParseCaptureOptions(int argc, char** argv, CaptureOptions& options, char* error,
                         size_t errorSize) {
  options = CaptureOptions{};
  Parser p{options, error, errorSize};
  optind = 0;  // getopt_long starts afresh
  opterr = 0;  // messages are ours
  for (;;) {
    int key = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
    if (key == -1) break;
    char name[32];
    char shortName[3];
    if (key == '?') return Fail(p, "unknown option", Unknown(argv, shortName), "see --help");
    if (key == ':') return Fail(p, "option", ValueMissing(name), "needs a value");
    if (!TakeOption(p, key)) return false;
  }
  if (optind < argc) return Fail(p, "unexpected argument", argv[optind], "see --help");
  if (p.sawReadings && p.sawSeconds)
    return Fail(p, "options", "--readings and --seconds", "give one of them");
  if (options.output && options.plot && std::strcmp(options.output, "-") == 0 &&
      std::strcmp(options.plot, "-") == 0)
    return Fail(p, "options", "--output - and --plot -", "only one can go to standard output");
  if (p.sawSeconds) options.readings = 0;
  return true;
}

void CaptureUsage(const char* program, char* text, size_t size) {
  const char* floatingBus =
      HasFloatingBusOption()
          ? "      --floating-bus    every I/O address without the board reads 0xFF\n"
            "                          (as on most PCs, where the probe then finds a board)\n"
          : "";
  std::snprintf(
      text, size,
      "Usage: %s capture [options]\n"
      "Reads the Model Q47 without a screen and writes what it read.\n"
      "The board's place and input come from Q47ewin.cfg in this directory\n"
      "(defaults when it cannot be read; the file is never written).\n"
      "\n"
      "  -n, --readings N      take N readings (default 1000)\n"
      "  -s, --seconds S       take readings for S seconds instead\n"
      "  -c, --channel 0-3     A/D input channel\n"
      "  -e, --sub-channel 0-15  external sub-channel\n"
      "  -a, --averaging 1-256 conversions per reading\n"
      "  -b, --base ADDR       base address: 544, 552, ... 624 (or 0x220 to 0x270)\n"
      "  -o, --output FILE     the readings as CSV (- for standard output)\n"
      "  -p, --plot FILE       an SVG picture: histogram and readings over time\n"
      "                          (- for standard output)\n"
      "  -l, --limit EXPR      a pass/fail limit, repeatable:\n"
      "                          mean=V+-T (or mean=V\xC2\xB1T), sigma<=V, min>=V, max<=V,\n"
      "                          p2p<=V in volts; eres>=BITS, nfres>=BITS in bits\n"
      "  -q, --quiet           no summary and no progress bar\n"
      "%s"
      "  -h, --help            this text\n"
      "\n"
      "Exit status: 0 done (every limit passed), 1 a limit failed, 2 a bad option\n"
      "or an output file that cannot be written, 3 no board at the address or a\n"
      "board that stopped answering. Ctrl-C ends the capture early and keeps\n"
      "every reading taken.\n",
      program, floatingBus);
}
