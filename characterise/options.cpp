#include "characterise/options.h"

#include <getopt.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "board/board.h"
#include "capture/units.h"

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
  kInput = 'i',
  kFrom = 'f',
  kJson = 1000,
  kRate,
  kDetrend,
  kSignal,
  kAveragings,
  kVersion,
  kFrequency,
};

constexpr char kShortOptions[] = ":n:s:c:e:a:b:o:p:l:qhi:f:";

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
    {"help", no_argument, nullptr, kHelp},
    {"input", required_argument, nullptr, kInput},
    {"from", required_argument, nullptr, kFrom},
    {"json", no_argument, nullptr, kJson},
    {"rate", required_argument, nullptr, kRate},
    {"detrend", no_argument, nullptr, kDetrend},
    {"signal", required_argument, nullptr, kSignal},
    {"averagings", required_argument, nullptr, kAveragings},
    {"version", no_argument, nullptr, kVersion},
    {"frequency", required_argument, nullptr, kFrequency},
    {nullptr, 0, nullptr, 0},
};

// The figures each subcommand's limits may name.
constexpr const char* kNoiseFigures[] = {"mean", "sigma", "p2p", "eres", "nfres", "enob", nullptr};
constexpr const char* kAllanFigures[] = {"adev", "tau", "drift", "missed", nullptr};
constexpr const char* kScanFigures[] = {"mean", "sigma", "p2p", "nfres", "settle", nullptr};
constexpr const char* kLinearityFigures[] = {"dnl", "inl", "inl_ep", "missing", nullptr};
constexpr const char* kSineFigures[] = {"sinad", "enob",      "enob_sinad", "snr",  "thd",
                                        "sfdr",  "frequency", "amplitude",  nullptr};

const char* const* FigureNames(Subcommand command) {
  switch (command) {
    case Subcommand::kNoise:
      return kNoiseFigures;
    case Subcommand::kAllan:
      return kAllanFigures;
    case Subcommand::kScan:
      return kScanFigures;
    case Subcommand::kLinearity:
      return kLinearityFigures;
    case Subcommand::kSine:
      return kSineFigures;
  }
  return kNoiseFigures;
}

// Which options a subcommand takes beyond the shared ones.
bool Takes(Subcommand command, int key) {
  switch (key) {
    case kSeconds:
    case kRate:
      return command == Subcommand::kAllan || command == Subcommand::kSine;
    case kDetrend:
      return command == Subcommand::kAllan;
    case kFrequency:
      return command == Subcommand::kSine;
    case kSignal:
      return command == Subcommand::kLinearity;
    case kAveragings:
      return command == Subcommand::kNoise;
    case kAveraging:
      return command != Subcommand::kNoise;
    default:
      return true;
  }
}

const char* LongName(int key) {
  for (const option& o : kLongOptions)
    if (o.name && o.val == key) return o.name;
  return "?";
}

struct Parser {
  CharOptions& options;
  char* error;
  size_t errorSize;
};

bool Fail(Parser& p, const char* what, const char* text, const char* expected) {
  std::snprintf(p.error, p.errorSize, "%s '%s': %s", what, text, expected);
  return false;
}

bool BadValue(Parser& p, int key, const char* expected) {
  std::snprintf(p.error, p.errorSize, "--%s '%s': %s", LongName(key), optarg, expected);
  return false;
}

bool TakeLimit(Parser& p) {
  CharOptions& o = p.options;
  if (o.limitCount == kMaxFigureLimits) return BadValue(p, kLimit, "too many limits");
  const char* why = "";
  if (ParseFigureLimit(optarg, FigureNames(o.command), o.limits[o.limitCount], why)) {
    ++o.limitCount;
    return true;
  }
  char expected[200];
  std::snprintf(expected, sizeof expected, "%s (figures:", why);
  for (const char* const* name = FigureNames(o.command); *name; ++name) {
    std::strncat(expected, " ", sizeof expected - std::strlen(expected) - 1);
    std::strncat(expected, *name, sizeof expected - std::strlen(expected) - 1);
  }
  std::strncat(expected, ")", sizeof expected - std::strlen(expected) - 1);
  return BadValue(p, kLimit, expected);
}

bool TakeOption(Parser& p, int key) {
  CharOptions& o = p.options;
  uint64_t n = 0;
  switch (key) {
    case kReadings:
      if (!WholeNumber(optarg, n) || n == 0) return BadValue(p, key, "a whole number from 1");
      o.readings = n;
      return true;
    case kSeconds:
      return ParseDuration(optarg, o.seconds) ||
             BadValue(p, key, "a duration above 0, such as 60, 10s, 500ms, 2min");
    case kRate:
      return ParseRate(optarg, o.rate) ||
             BadValue(p, key, "readings a second above 0, such as 1000 or 1kHz");
    case kFrequency:
      return ParseRate(optarg, o.frequency) ||
             BadValue(p, key, "a frequency above 0, such as 13, 13Hz or 1.5kHz");
    case kChannel:
      return InRange(optarg, 0, 3, o.channel) || BadValue(p, key, "a channel from 0 to 3");
    case kSubChannel:
      return InRange(optarg, 0, 15, o.subChannel) || BadValue(p, key, "a sub-channel from 0 to 15");
    case kAveraging:
      return InRange(optarg, 1, 256, o.averaging) ||
             BadValue(p, key, "an averaging count from 1 to 256");
    case kAveragings:
      return ParseAveragingList(optarg, o.averagings, kMaxAveragings, o.averagingCount) ||
             BadValue(p, key, "averaging counts from 1 to 256, ascending, such as 1,4,16");
    case kInput: {
      const char* problem = "";
      return ParseInputs(optarg, o.inputs, problem) || BadValue(p, key, problem);
    }
    case kBase:
      if (!WholeNumber(optarg, n, true) || n > UINT32_MAX || !IsValidAdc(static_cast<uint32_t>(n)))
        return BadValue(p, key, "one of the base addresses 544, 552, ... 624 (0x220 to 0x270)");
      o.base = static_cast<uint32_t>(n);
      return true;
    case kSignal:
      if (std::strcmp(optarg, "sine") == 0)
        o.signal = TestSignal::kSine;
      else if (std::strcmp(optarg, "ramp") == 0)
        o.signal = TestSignal::kRamp;
      else
        return BadValue(p, key, "sine or ramp");
      return true;
    case kFrom:
      o.from = optarg;
      return *optarg || BadValue(p, key, "a file name, or - for standard input");
    case kOutput:
      o.output = optarg;
      return *optarg || BadValue(p, key, "a file name, or - for standard output");
    case kPlot:
      o.plot = optarg;
      return *optarg || BadValue(p, key, "a file name, or - for standard output");
    case kLimit:
      return TakeLimit(p);
    case kJson:
      o.json = true;
      return true;
    case kDetrend:
      o.detrend = true;
      return true;
    case kQuiet:
      o.quiet = true;
      return true;
    case kHelp:
      o.help = true;
      return true;
    case kVersion:
      o.version = true;
      return true;
    default:
      return false;
  }
}

const char* Unknown(char** argv, char (&shortName)[3]) {
  const char* typed = argv[optind - 1];
  if (optopt == 0 || std::strncmp(typed, "--", 2) == 0) return typed;
  shortName[0] = '-';
  shortName[1] = static_cast<char>(optopt);
  shortName[2] = '\0';
  return shortName;
}

bool SameTarget(const char* a, const char* b) {
  return a && b && std::strcmp(a, b) == 0;
}

// What the options say together; false with the message.
bool Consistent(Parser& p, const char* subcommand) {
  CharOptions& o = p.options;
  if (o.inputs.count > 1 && o.command != Subcommand::kScan)
    return Fail(p, "--input", subcommand, "takes one input (scan takes many)");
  if (o.inputs.count && (o.channel >= 0 || o.subChannel >= 0))
    return Fail(p, "options", "--input and --channel/--sub-channel", "give one of them");
  if (SameTarget(o.output, o.plot) || (o.json && SameTarget(o.output, "-")) ||
      (o.json && SameTarget(o.plot, "-")))
    return Fail(p, "options", "--output, --plot, --json", "only one can go to a file or to -");
  if (o.from && o.output) return Fail(p, "options", "--from and --output", "give one of them");
  return true;
}

}  // namespace

bool ParseAveragingList(const char* text, int* averagings, int capacity, int& count) {
  count = 0;
  const char* end = text + std::strlen(text);
  while (text < end) {
    const char* comma = static_cast<const char*>(std::memchr(text, ',', end - text));
    const char* itemEnd = comma ? comma : end;
    int value = 0;
    auto [ptr, ec] = std::from_chars(text, itemEnd, value);
    if (text == itemEnd || ec != std::errc() || ptr != itemEnd || value < 1 || value > 256 ||
        count == capacity || (count && value <= averagings[count - 1]))
      return false;
    averagings[count++] = value;
    if (!comma) return true;
    text = comma + 1;
  }
  return false;
}

bool SubcommandOf(const char* name, Subcommand& command) {
  for (Subcommand c : {Subcommand::kNoise, Subcommand::kAllan, Subcommand::kScan,
                       Subcommand::kLinearity, Subcommand::kSine})
    if (std::strcmp(name, CommandName(c)) == 0) return command = c, true;
  return false;
}

const char* CommandName(Subcommand command) {
  switch (command) {
    case Subcommand::kNoise:
      return "noise";
    case Subcommand::kAllan:
      return "allan";
    case Subcommand::kScan:
      return "scan";
    case Subcommand::kLinearity:
      return "linearity";
    case Subcommand::kSine:
      return "sine";
  }
  return "?";
}

bool ParseCharOptions(Subcommand command, int argc, char** argv, CharOptions& options, char* error,
                      size_t errorSize) {
  options = CharOptions{};
  options.command = command;
  Parser p{options, error, errorSize};
  optind = 0;
  opterr = 0;
  for (;;) {
    int key = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
    if (key == -1) break;
    char shortName[3];
    if (key == '?') return Fail(p, "unknown option", Unknown(argv, shortName), "see --help");
    if (key == ':') {
      char name[32];
      std::snprintf(name, sizeof name, "--%s", LongName(optopt));
      return Fail(p, "option", name, "needs a value");
    }
    if (!Takes(command, key)) {
      char name[32];
      std::snprintf(name, sizeof name, "--%s", LongName(key));
      return Fail(p, "option", name, "not taken by this subcommand (see --help)");
    }
    if (!TakeOption(p, key)) return false;
  }
  if (optind < argc) return Fail(p, "unexpected argument", argv[optind], "see --help");
  return Consistent(p, argv[0]);
}

namespace {

const char* Purpose(Subcommand command) {
  switch (command) {
    case Subcommand::kNoise:
      return "noise [options]\n"
             "The noise of one input at each averaging: sigma, peak to peak, effective\n"
             "and noise-free resolution, ENOB, how sigma follows 1/sqrt(n), and the\n"
             "averaging beyond which it stops paying.\n"
             "  --averagings LIST     ascending, 1 to 256 (default 1,2,4,...,256)\n"
             "  -n, --readings N      readings per averaging (default 4096)\n"
             "  limits: [AVERAGING:]mean, sigma, p2p (volts), eres, nfres, enob (bits)\n";
    case Subcommand::kAllan:
      return "allan [options]\n"
             "A paced record of one input: the overlapping Allan deviation at tau = 2^k\n"
             "reading intervals, its minimum, and the drift.\n"
             "  --rate HZ             readings a second (default 1000)\n"
             "  -s, --seconds S       the record's length (default 60)\n"
             "  -n, --readings N      the record's length in readings instead\n"
             "  -a, --averaging 1-256 conversions per reading\n"
             "  --detrend             take the fitted straight line away first\n"
             "  limits: adev (volts, the minimum), tau (s), drift (V/s), missed\n";
    case Subcommand::kScan:
      return "scan [options]\n"
             "Every input of a set (default all 64): level, noise and settling after\n"
             "the switch, open, shorted and clipped inputs flagged.\n"
             "  -i, --input LIST      such as 0/0-15,3/12 (default 0/0-15,...,3/0-15)\n"
             "  -n, --readings N      readings per input (default 512)\n"
             "  -a, --averaging 1-256 conversions per reading\n"
             "  limits: [C/S:]mean, sigma, p2p (volts), nfres (bits), settle (readings)\n";
    case Subcommand::kLinearity:
      return "linearity [options]\n"
             "The code-density test: DNL of every code, INL, missing codes.\n"
             "  --signal sine|ramp    the signal on the input (default sine)\n"
             "  -n, --readings N      default 2621440, 32 a code on average\n"
             "  -a, --averaging 1-256 conversions per reading (default 1)\n"
             "  limits: dnl, inl (best fit), inl_ep (end point), missing\n";
    case Subcommand::kSine:
      return "sine [options]\n"
             "The sine test on each reading's own time: the four-parameter fit's\n"
             "frequency, amplitude, offset and phase, SINAD, ENOB, SNR, THD and the\n"
             "harmonics' levels, SFDR of paced readings, coherent test frequencies.\n"
             "  -s, --seconds S       the record's length (default 5)\n"
             "  -n, --readings N      the record's length in readings instead\n"
             "  --rate HZ             readings a second, paced (default: as fast as\n"
             "                          the bus); SFDR needs it\n"
             "  --frequency HZ        the sine's known frequency: the three-parameter fit\n"
             "  -a, --averaging 1-256 conversions per reading\n"
             "  limits: sinad, snr (dB), enob, enob_sinad (bits), thd (dBc), sfdr (dB),\n"
             "          frequency (Hz), amplitude (V)\n";
  }
  return "";
}

}  // namespace

void CharUsage(Subcommand command, const char* program, char* text, size_t size) {
  std::snprintf(text, size,
                "Usage: %s %s"
                "\n"
                "  -c, --channel 0-3     A/D input channel\n"
                "  -e, --sub-channel 0-15  external sub-channel\n"
                "  -i, --input C/S       the input as channel/sub-channel\n"
                "  -b, --base ADDR       base address: 544, 552, ... 624 (or 0x220 to 0x270)\n"
                "  -f, --from FILE       read a CSV written by capture or -o instead of the\n"
                "                          board (- for standard input)\n"
                "  -o, --output FILE     the readings as CSV (- for standard output)\n"
                "  -p, --plot FILE       an SVG picture of the figures\n"
                "  --json                the figures as one JSON document on standard output\n"
                "  -l, --limit EXPR      a pass/fail limit, repeatable: NAME<=V, NAME>=V,\n"
                "                          NAME=V+-T\n"
                "  -q, --quiet           no table, no progress bar\n"
                "  -h, --help            this text\n"
                "  --version             the program's version\n"
                "\n"
                "The board's place and input come from Q47ewin.cfg in this directory (never\n"
                "written). Exit status: 0 done (every limit passed), 1 a limit failed, 2 a\n"
                "bad option or an output that cannot be written, 3 no board or a board\n"
                "that stopped answering, 4 readings that cannot answer the question (not\n"
                "judged), 130 or 143 ended by Ctrl-C or SIGTERM.\n",
                program, Purpose(command));
}
