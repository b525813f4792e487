/*
 * Turns the command line into CaptureOptions and refuses combinations that contradict each other.
 * ParseCaptureOptions starts from the defaults, joins the capture options with --help and
 * --version in one table, and hands the other keys from getopt_long to TakeCaptureOption, which
 * stores the value or writes a message. CheckCaptureOptions runs after the last option, because a
 * conflict can come from options in either order. Errors go into the caller's buffer, and parsing
 * relies on getopt's global variables.
 */
#include "capture/options.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "board/ports.h"
#include "capture/units.h"

namespace {

// A key with a short form is its letter, so -n and --readings reach the same case. The rest count
// up from 256, above any character, and must stay below kVersion at 300.
enum OptionKey {
  kReadings = 'n',
  kSeconds = 's',
  kChannel = 'c',
  kSubChannel = 'e',
  kInput = 'i',
  kAveraging = 'a',
  kBase = 'b',
  kOutput = 'o',
  kPlot = 'p',
  kLimit = 'l',
  kQuiet = 'q',
  kRate = 'r',
  kContinuous = 256,
  kFrom,
  kFormat,
  kJson,
  kPlotLog,
  kNoHeader,
  kFloatingBus,
};

// The subcommand's own: --help and --version.
enum OwnKey { kHelp = 'h', kVersion = 300 };

// Has no null entry at its end, unlike kCaptureLongOptions, so it is walked by its size and
// ParseCaptureOptions adds the end to the joined table.
const option kOwnLongOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
};

// The long name of an option key, for messages.
const char* LongName(int key) {
  for (const option* o = kCaptureLongOptions; o->name; ++o)
    if (o->val == key) return o->name;
  for (const option& o : kOwnLongOptions)
    if (o.val == key) return o.name;
  return "?";
}

// What the helpers need for one option: where to store it, its text and where a message goes.
struct Parser {
  CaptureOptions& options;
  const char* value;
  char* error;
  size_t errorSize;
};

// Gives messages such as "--averaging '300': an averaging count from 1 to 256", cut to fit the
// buffer. The -1 is what stops ParseCaptureOptions.
int BadValue(Parser& p, int key, const char* expected) {
  std::snprintf(p.error, p.errorSize, "--%s '%s': %s", LongName(key), p.value, expected);
  return -1;
}

int Taken(bool good, Parser& p, int key, const char* expected) {
  return good ? 1 : BadValue(p, key, expected);
}

bool ReadFormat(const char* text, RowFormat& format) {
  if (std::strcmp(text, "csv") == 0)
    format = RowFormat::kCsv;
  else if (std::strcmp(text, "tsv") == 0)
    format = RowFormat::kTsv;
  else if (std::strcmp(text, "ndjson") == 0)
    format = RowFormat::kNdjson;
  else
    return false;
  return true;
}

int TakeLimit(Parser& p) {
  CaptureOptions& o = p.options;
  // Checked first, because ParseLimit writes straight into the next free slot. That slot counts
  // only once the parse succeeds, so a failed limit is left outside limitCount.
  if (o.limitCount == kMaxLimits) return BadValue(p, kLimit, "too many limits (32 at most)");
  const char* problem = "";
  if (ParseLimit(p.value, o.limits[o.limitCount], &problem)) {
    ++o.limitCount;
    return 1;
  }
  return BadValue(p, kLimit, problem);
}

int TakeInputs(Parser& p) {
  const char* problem = "";
  // ParseInputs empties the list first, so a second --input replaces the first, whereas repeated
  // limits add up.
  bool good = ParseInputs(p.value, p.options.inputs, problem);
  return Taken(good, p, kInput, problem);
}

// The options that say how long and how fast.
int TakeLength(Parser& p, int key) {
  CaptureOptions& o = p.options;
  uint64_t n = 0;
  switch (key) {
    case kReadings:
      if (!WholeNumber(p.value, n)) return BadValue(p, key, "a whole number (0: until Ctrl-C)");
      o.readings = n;
      // "-n 0" leaves the same state as --continuous. Of the two options the later one wins:
      // "--continuous -n 100" ends with 100 readings and continuous false.
      o.continuous = n == 0;
      o.countGiven = true;
      return 1;
    case kSeconds:
      return Taken(ParseDuration(p.value, o.seconds), p, key,
                   "a time above 0 such as 10, 10s, 500ms, 2min, 1h");
    case kContinuous:
      o.continuous = true;
      o.countGiven = true;
      o.readings = 0;
      return 1;
    case kRate:
      // The upper bound is tested on the rate just stored, so the && order matters. A refused rate
      // may remain in the options.
      return Taken(ParseRate(p.value, o.rate) && o.rate <= 1e6, p, key,
                   "readings a second above 0, such as 100, 10kHz (1MHz at most)");
    default:
      // 0 means the key is no capture option, which TakeCaptureOption passes on to its caller.
      return 0;
  }
}

}  // namespace

// The letters must match those in OptionKey; a colon marks one that takes a value, which q does
// not.
const char kCaptureShortOptions[] = "n:s:c:e:i:a:b:o:p:l:qr:";

const option kCaptureLongOptions[] = {
    {"readings", required_argument, nullptr, kReadings},
    {"seconds", required_argument, nullptr, kSeconds},
    {"continuous", no_argument, nullptr, kContinuous},
    {"rate", required_argument, nullptr, kRate},
    {"channel", required_argument, nullptr, kChannel},
    {"sub-channel", required_argument, nullptr, kSubChannel},
    {"input", required_argument, nullptr, kInput},
    {"averaging", required_argument, nullptr, kAveraging},
    {"base", required_argument, nullptr, kBase},
    {"output", required_argument, nullptr, kOutput},
    {"format", required_argument, nullptr, kFormat},
    {"no-header", no_argument, nullptr, kNoHeader},
    {"plot", required_argument, nullptr, kPlot},
    {"plot-log", no_argument, nullptr, kPlotLog},
    {"json", no_argument, nullptr, kJson},
    {"from", required_argument, nullptr, kFrom},
    {"limit", required_argument, nullptr, kLimit},
    {"quiet", no_argument, nullptr, kQuiet},
    {"floating-bus", no_argument, nullptr, kFloatingBus},
    {nullptr, 0, nullptr, 0},
};

// Returns 1 when the option was taken, -1 for a bad value with the message in error, and 0 for a
// key that is not one of these. Names are kept as pointers, so value must outlive the options.
int TakeCaptureOption(int key, const char* value, CaptureOptions& o, char* error,
                      size_t errorSize) {
  Parser p{o, value, error, errorSize};
  uint64_t n = 0;
  switch (key) {
    case kChannel:
      return Taken(InRange(value, 0, 3, o.channel), p, key, "a channel from 0 to 3");
    case kSubChannel:
      return Taken(InRange(value, 0, 15, o.subChannel), p, key, "a sub-channel from 0 to 15");
    case kInput:
      return TakeInputs(p);
    case kAveraging:
      return Taken(InRange(value, 1, 256, o.averaging), p, key, "an averaging count from 1 to 256");
    case kBase:
      // The size is tested before the cast: 4294967840 is 2^32 + 544 and would otherwise wrap to
      // the valid address 544.
      if (!WholeNumber(value, n, true) || n > UINT32_MAX || !IsValidAdc(static_cast<uint32_t>(n)))
        return BadValue(p, key, "one of the base addresses 544, 552, ... 624 (0x220 to 0x270)");
      o.base = static_cast<uint32_t>(n);
      return 1;
    case kOutput:
      o.output = value;
      // An empty name is refused, though the pointer has been stored by then.
      return Taken(*value, p, key, "a file name, or - for standard output");
    case kPlot:
      o.plot = value;
      return Taken(*value, p, key, "a file name, or - for standard output");
    case kFrom:
      o.from = value;
      return Taken(*value, p, key, "a capture's CSV or NDJSON file, or - for standard input");
    case kFormat:
      return Taken(ReadFormat(value, o.format), p, key, "csv, tsv or ndjson");
    case kLimit:
      return TakeLimit(p);
    case kQuiet:
      o.quiet = true;
      return 1;
    case kFloatingBus:
      o.floatingBus = true;
      return 1;
    case kJson:
      o.json = true;
      return 1;
    case kPlotLog:
      o.plotLog = true;
      return 1;
    case kNoHeader:
      o.noHeader = true;
      return 1;
    default:
      return TakeLength(p, key);
  }
}

namespace {

// Returns false so that a check can report and leave in one statement.
bool Fail(char* error, size_t size, const char* what, const char* text, const char* expected) {
  std::snprintf(error, size, "%s '%s': %s", what, text, expected);
  return false;
}

bool IsStdout(const char* name) {
  // A null name means the option was not given, and so does not count as standard output.
  return name && std::strcmp(name, "-") == 0;
}

// A limit for one input must name one of --input's.
bool LimitsForInputs(const CaptureOptions& o, char* error, size_t size) {
  for (int i = 0; i < o.limitCount; ++i) {
    const Limit& limit = o.limits[i];
    // Limits with a negative channel apply to every input and are not looked up.
    if (limit.channel >= 0 && FindInput(o.inputs, limit.channel, limit.subChannel) < 0)
      return Fail(error, size, "--limit", limit.text, "names an input that is not read");
  }
  return true;
}

// The one input that --channel and --sub-channel (or the settings) give.
bool OneInput(CaptureOptions& o, char* error, size_t size) {
  if (o.inputs.count > 0) {
    // A number of 0 or more shows that --channel or --sub-channel was used, as 0 is itself a valid
    // choice for both.
    if (o.channel >= 0 || o.subChannel >= 0)
      return Fail(error, size, "options", "--input and --channel or --sub-channel",
                  "give the inputs one way");
    return LimitsForInputs(o, error, size);
  }
  // Makes a list of one, so later code can read the inputs the same way for both styles of option.
  // If neither was given, the entry holds the values the options started with.
  o.inputs.inputs[0] = Input{o.channel, o.subChannel};
  o.inputs.count = 1;
  return true;
}

}  // namespace

bool CheckCaptureOptions(CaptureOptions& o, char* error, size_t size) {
  // Tells a typed count from the default one, which would otherwise seem to conflict with every
  // --seconds.
  bool counted = o.countGiven;
  if (o.seconds > 0.0 && counted)
    return Fail(error, size, "options", "--readings or --continuous and --seconds",
                "give one of them");
  // Each true adds 1, and --json counts by itself because it has no other destination. "--output -
  // --json" makes 2 and is refused.
  int onStdout = IsStdout(o.output) + IsStdout(o.plot) + o.json;
  if (onStdout > 1)
    return Fail(error, size, "options", "--output -, --plot - and --json",
                "only one can go to standard output");
  if (o.from && (o.rate > 0.0 || o.seconds > 0.0 || counted || o.output))
    return Fail(error, size, "options", "--from and --readings, --seconds, --rate or --output",
                "a file read back takes none of them");
  // Drops the default count, leaving the time to end the capture. The conflict check above has
  // already ruled out a typed count.
  if (o.seconds > 0.0) o.readings = 0;
  return OneInput(o, error, size);
}

void OptionError(int key, char** argv, char* error, size_t size) {
  // getopt_long returns ':' for a missing value because the short options begin with a colon.
  // optopt then holds the option's key for long and short forms alike, so LongName can name it.
  if (key == ':') {
    char name[40];
    std::snprintf(name, sizeof name, "--%s", LongName(optopt));
    Fail(error, size, "option", name, "needs a value");
    return;
  }
  // A long option as typed (unknown, or given a value it takes none of),
  // else "-z" for a short one, also inside a cluster such as -qz.
  const char* typed = argv[optind - 1];
  char shortName[3] = {'-', static_cast<char>(optopt), '\0'};
  // optopt is 0 for an unknown long option, but holds the key when a long option was given a value
  // it does not take; the "--" test catches that second case.
  if (optopt == 0 || std::strncmp(typed, "--", 2) == 0)
    Fail(error, size, "unknown option", typed, "see --help");
  else
    Fail(error, size, "unknown option", shortName, "see --help");
}

bool ParseCaptureOptions(int argc, char** argv, CaptureOptions& options, char* error,
                         size_t errorSize) {
  options = CaptureOptions{};
  // Room for the 19 capture options, the two own ones and the null entry, 22 in all. Nothing below
  // checks the size, so it must grow with the tables.
  option table[32];
  int n = 0;
  for (const option* o = kCaptureLongOptions; o->name; ++o) table[n++] = *o;
  for (const option& o : kOwnLongOptions) table[n++] = o;
  table[n] = option{nullptr, 0, nullptr, 0};
  char shortOptions[64];
  std::snprintf(shortOptions, sizeof shortOptions, ":%sh", kCaptureShortOptions);
  // With glibc, 0 instead of 1 also resets the scanner's internal state, which matters when this
  // is called more than once in a process.
  optind = 0;  // getopt_long starts afresh
  opterr = 0;  // messages are ours
  for (;;) {
    int key = getopt_long(argc, argv, shortOptions, table, nullptr);
    if (key == -1) break;
    if (key == '?' || key == ':') {
      OptionError(key, argv, error, errorSize);
      return false;
    }
    // Parsing goes on after --help or --version, so a bad option later on the line still fails, as
    // does a conflict found at the end.
    if (key == kHelp || key == kVersion) {
      (key == kHelp ? options.help : options.version) = true;
      continue;
    }
    // optarg points into argv, so the strings of argv must live as long as the options.
    if (TakeCaptureOption(key, optarg, options, error, errorSize) < 0) return false;
  }
  // glibc's getopt_long moves plain arguments behind the options, so optind now points to the
  // first of them wherever it was typed.
  if (optind < argc)
    return Fail(error, errorSize, "unexpected argument", argv[optind], "see --help");
  return CheckCaptureOptions(options, error, errorSize);
}

// Kept by hand beside kCaptureLongOptions: the defaults and ranges named here must follow the
// checks in TakeCaptureOption and TakeLength.
const char kCaptureOptionsHelp[] =
    "  -n, --readings N      take N readings (default 1000; 0 until Ctrl-C)\n"
    "  -s, --seconds TIME    take readings for a time instead: 10, 10s, 500ms, 2min\n"
    "      --continuous      take readings until Ctrl-C or SIGTERM\n"
    "  -r, --rate HZ         readings at a fixed rate: 100, 10kHz (default: as fast\n"
    "                          as the board allows)\n"
    "  -c, --channel 0-3     A/D input channel\n"
    "  -e, --sub-channel 0-15  external sub-channel\n"
    "  -i, --input LIST      several inputs in turn: 1/3,3/14 or 0/0-15\n"
    "  -a, --averaging 1-256 conversions per reading\n"
    "  -b, --base ADDR       base address: 544, 552, ... 624 (or 0x220 to 0x270)\n"
    "  -o, --output FILE     the readings (- for standard output)\n"
    "      --format F        the readings as csv (default), tsv or ndjson\n"
    "      --no-header       the readings without comment lines and column names\n"
    "  -p, --plot FILE       an SVG picture: histogram and readings over time\n"
    "                          (- for standard output)\n"
    "      --plot-log        the plot's histogram on a logarithmic count axis\n"
    "      --json            the summary as one JSON document on standard output\n"
    "      --from FILE       read a file capture wrote instead of the board\n"
    "                          (- for standard input)\n"
    "  -l, --limit EXPR      a pass/fail limit, repeatable:\n"
    "                          mean=V+-T (or mean=V\xC2\xB1T), sigma<=V, min>=V, max<=V,\n"
    "                          p2p<=V in volts; eres>=BITS, nfres>=BITS in bits;\n"
    "                          3/12:sigma<=V for one input only\n"
    "  -q, --quiet           no summary and no progress bar\n";

// Only where the bus is the simulated board's.
const char kFloatingBusHelp[] =
    "      --floating-bus    every I/O address without the board reads 0xFF\n"
    "                          (as on most PCs, where the probe then finds a board)\n";

void CaptureUsage(const char* program, char* text, size_t size) {
  // A text longer than size is cut, not overrun. The --floating-bus lines appear only when
  // HasFloatingBusOption says so, although the parser accepts the option either way.
  std::snprintf(text, size,
                "Usage: %s capture [options]\n"
                "Reads the Model Q47 without a screen and writes what it read.\n"
                "The board's place and input come from Q47ewin.cfg in this directory\n"
                "(defaults when it cannot be read; the file is never written).\n"
                "\n"
                "%s%s"
                "  -h, --help            this text\n"
                "      --version         the program's version\n"
                "\n"
                "Exit status: 0 done (every limit passed), 1 a limit failed, 2 a bad option,\n"
                "a bad file or an output that cannot be written, 3 no board at the address\n"
                "or a board that stopped answering; 130, 143 or 129 when Ctrl-C, SIGTERM\n"
                "or SIGHUP cut a capture short (every reading taken is kept).\n",
                program, kCaptureOptionsHelp, HasFloatingBusOption() ? kFloatingBusHelp : "");
}
