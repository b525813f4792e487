/*
 * Turns a command line into a CaptureOptions record and builds the matching help text.
 * ParseOptions merges the two option tables, then hands what getopt_long finds to TakeOne one
 * option at a time: the subcommand's own `take` is asked first, then its refusals, then the shared
 * options. CheckOptions runs after the loop, since its rules span several options. Failures leave
 * one line in the caller's `error` buffer, written through Fail. The record keeps pointers into
 * argv, so argv must outlive it, and getopt's globals mean two parses must not run at once.
 */
#include "capture/options.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "board/ports.h"
#include "capture/output_module.h"
#include "capture/units.h"

namespace {

// The null third field makes getopt_long return the key in the fourth, so a long name and its
// short letter arrive as the same key. The zero entry ends the loops that walk the table.
const option kSharedLongOptions[] = {
    {"readings", required_argument, nullptr, kOptReadings},
    {"seconds", required_argument, nullptr, kOptSeconds},
    {"continuous", no_argument, nullptr, kOptContinuous},
    {"rate", required_argument, nullptr, kOptRate},
    {"channel", required_argument, nullptr, kOptChannel},
    {"sub-channel", required_argument, nullptr, kOptSubChannel},
    {"input", required_argument, nullptr, kOptInput},
    {"averaging", required_argument, nullptr, kOptAveraging},
    {"settle", required_argument, nullptr, kOptSettle},
    {"base", required_argument, nullptr, kOptBase},
    {"output", required_argument, nullptr, kOptOutput},
    {"format", required_argument, nullptr, kOptFormat},
    {"no-header", no_argument, nullptr, kOptNoHeader},
    {"plot", required_argument, nullptr, kOptPlot},
    {"plot-log", no_argument, nullptr, kOptPlotLog},
    {"json", no_argument, nullptr, kOptJson},
    {"from", required_argument, nullptr, kOptFrom},
    {"limit", required_argument, nullptr, kOptLimit},
    {"quiet", no_argument, nullptr, kOptQuiet},
    {"floating-bus", no_argument, nullptr, kOptFloatingBus},
    {"generator", required_argument, nullptr, kOptGenerator},
    {"help", no_argument, nullptr, kOptHelp},
    {"version", no_argument, nullptr, kOptVersion},
    {nullptr, 0, nullptr, 0},
};
// A colon marks a letter that takes a value, and must agree with required_argument in the table
// above. Options with keys from 256 up have no letter here.
constexpr char kSharedShortOptions[] = "n:s:c:e:i:a:b:o:p:l:qr:f:h";
// Counts the closing zero entry too. The 23 shared options leave room for 40 of a subcommand's
// own.
constexpr int kMostOptions = 64;

// The long name of an option key, for messages.
const char* LongName(const OwnOptions& own, int key) {
  // A short option's key is its letter, so a missing value after -c is reported under --channel.
  for (const option* o = kSharedLongOptions; o->name; ++o)
    if (o->val == key) return o->name;
  for (const option* o = own.longOptions; o && o->name; ++o)
    if (o->val == key) return o->name;
  // Reached for a key without a long name, such as a subcommand's own short letter that has no
  // long form.
  return "?";
}

// The result is false in every case, so that a check can write its message and fail in one return.
// "--readings", "12x" and "a whole number" give: --readings '12x': a whole number. A message
// longer than the buffer is cut, still terminated.
bool Fail(char* error, size_t size, const char* what, const char* text, const char* expected) {
  std::snprintf(error, size, "%s '%s': %s", what, text, expected);
  return false;
}

// What the Take functions need for one option. ParseOptions makes a new one for each option, with
// `value` from optarg, which is null for a flag. The references and the error buffer belong to the
// caller.
struct Parser {
  const OwnOptions& own;
  CaptureOptions& options;
  const char* value;
  char* error;
  size_t errorSize;
};

int BadValue(Parser& p, int key, const char* expected) {
  return OptionValueError(LongName(p.own, key), p.value, expected, p.error, p.errorSize);
}

// Gives 1 or -1 and never 0, because 0 would mean that the key belongs to someone else.
int Taken(bool good, Parser& p, int key, const char* expected) {
  return good ? 1 : BadValue(p, key, expected);
}

// The pointer is stored before the check, which does no harm as a bad id ends the whole parse. The
// message for a bad id lists the ids of the output modules, so a new module needs no change here.
int TakeFormat(Parser& p) {
  p.options.format = p.value;
  if (FindOutputModule(p.value)) return 1;
  char ids[200];
  OutputModuleIds(ids, sizeof ids);
  return BadValue(p, kOptFormat, ids);
}

// Parses straight into the next free slot and counts it only on success, so entries below
// limitCount are complete limits.
int TakeLimit(Parser& p) {
  CaptureOptions& o = p.options;
  // Must come before the slot is used: with 32 limits taken, limits[32] would lie past the end of
  // the array. The number in the message is typed by hand and has to follow kMaxLimits.
  if (o.limitCount == kMaxLimits) return BadValue(p, kOptLimit, "too many limits (32 at most)");
  const char* problem = "";
  if (ParseLimit(p.value, o.limits[o.limitCount], &problem)) {
    ++o.limitCount;
    return 1;
  }
  return BadValue(p, kOptLimit, problem);
}

int TakeInputs(Parser& p) {
  const char* problem = "";
  bool good = ParseInputs(p.value, p.options.inputs, problem);
  return Taken(good, p, kOptInput, problem);
}

int TakeBase(Parser& p) {
  uint64_t n = 0;
  // The range is tested before the cast, because 4294967840 cut to 32 bits would become 544, a
  // valid address.
  if (!WholeNumber(p.value, n, true) || n > UINT32_MAX || !IsValidAdc(static_cast<uint32_t>(n)))
    return BadValue(p, kOptBase, "one of the base addresses 544, 552, ... 624 (0x220 to 0x270)");
  p.options.base = static_cast<uint32_t>(n);
  return 1;
}

// The options that say how long and how fast.
int TakeLength(Parser& p, int key) {
  CaptureOptions& o = p.options;
  uint64_t n = 0;
  switch (key) {
    case kOptReadings:
      if (!WholeNumber(p.value, n)) return BadValue(p, key, "a whole number (0: until Ctrl-C)");
      o.readings = n;
      // A count of 0 means the same as --continuous, and a later count above 0 takes that back. Of
      // several -n and --continuous, the last one typed decides.
      o.continuous = n == 0;
      // The default count is 1000, so the value alone cannot tell "-n 1000" from no -n at all.
      // CheckOptions needs the difference to refuse a count together with --seconds.
      o.countGiven = true;
      return 1;
    case kOptSeconds:
      return Taken(ParseDuration(p.value, o.seconds), p, key,
                   "a time above 0 such as 10, 10s, 500ms, 2min, 1h");
    case kOptContinuous:
      o.continuous = true;
      o.countGiven = true;
      o.readings = 0;
      return 1;
    case kOptRate:
      // The bound is tested only after the text has parsed, and 1MHz itself is allowed.
      return Taken(ParseRate(p.value, o.rate) && o.rate <= kMostRate, p, key,
                   "readings a second above 0, such as 100, 10kHz (1MHz at most)");
    default:
      return 0;
  }
}

// The options without a value.
int TakeFlag(CaptureOptions& o, int key) {
  switch (key) {
    case kOptQuiet:
      return o.quiet = true;
    case kOptFloatingBus:
      return o.floatingBus = true;
    case kOptJson:
      return o.json = true;
    case kOptPlotLog:
      return o.plotLog = true;
    case kOptNoHeader:
      return o.noHeader = true;
    case kOptHelp:
      return o.help = true;
    case kOptVersion:
      return o.version = true;
    default:
      return 0;
  }
}

int TakeShared(Parser& p, int key) {
  CaptureOptions& o = p.options;
  const char* value = p.value;
  char averaging[48];
  // Built at run time so that the message follows kMostAveraging.
  std::snprintf(averaging, sizeof averaging, "an averaging count from 1 to %u", kMostAveraging);
  switch (key) {
    case kOptChannel:
      return Taken(InRange(value, 0, 3, o.channel), p, key, "a channel from 0 to 3");
    case kOptSubChannel:
      return Taken(InRange(value, 0, static_cast<int>(kMaxSubChannel), o.subChannel), p, key,
                   "a sub-channel from 0 to 15");
    case kOptInput:
      return TakeInputs(p);
    case kOptAveraging:
      return Taken(InRange(value, 1, static_cast<int>(kMostAveraging), o.averaging), p, key,
                   averaging);
    case kOptSettle:
      return Taken(InRange(value, 0, kMostSettle, o.settle), p, key,
                   "conversions from 0 to 65536 to throw away after a switch of input");
    case kOptBase:
      return TakeBase(p);
    case kOptOutput:
      // Keeps argv's own text, not a copy. The first character then serves as the test: an empty
      // name, as in --output "", ends with a zero and is refused.
      o.output = value;
      return Taken(*value, p, key, "a file name, or - for standard output");
    case kOptPlot:
      o.plot = value;
      return Taken(*value, p, key, "a file name, or - for standard output");
    case kOptFrom:
      o.from = value;
      return Taken(*value, p, key, "a capture's CSV or NDJSON file, or - for standard input");
    case kOptFormat:
      return TakeFormat(p);
    case kOptLimit:
      return TakeLimit(p);
    case kOptGenerator: {
      const char* problem = "";
      bool added = AddGenerator(value, o.generators, problem);
      return Taken(added, p, key, problem);
    }
    default:
      // TakeFlag has no failure result, so anything but 0 is final. --continuous has no value
      // either but is left to TakeLength, because it changes the count as well.
      if (int taken = TakeFlag(o, key)) return taken;
      return TakeLength(p, key);
  }
}

// A null name, an output that was not asked for, is not standard output.
bool IsStdout(const char* name) {
  return name && std::strcmp(name, "-") == 0;
}

// A limit for one input must name one of --input's.
bool LimitsForInputs(const CaptureOptions& o, char* error, size_t size) {
  for (int i = 0; i < o.limitCount; ++i) {
    const Limit& limit = o.limits[i];
    // A channel of -1 marks a limit for every input, which has nothing to look up. With --input
    // 1/3, the limit 2/0:sigma<=1 is refused here.
    if (limit.channel >= 0 && FindInput(o.inputs, limit.channel, limit.subChannel) < 0)
      return Fail(error, size, "--limit", limit.text, "names an input that is not read");
  }
  return true;
}

// The one input that --channel and --sub-channel (or the settings) give.
bool OneInput(CaptureOptions& o, char* error, size_t size) {
  if (o.inputs.count > 0) {
    // Either one alone is enough to clash with --input; both are -1 until typed.
    if (o.channel >= 0 || o.subChannel >= 0)
      return Fail(error, size, "options", "--input and --channel or --sub-channel",
                  "give the inputs one way");
    return LimitsForInputs(o, error, size);
  }
  // May hold -1 for the channel, the sub-channel or both, which leaves that part to the settings.
  // Either way the list has at least one entry from here on, and PacedFormat divides by that
  // count.
  o.inputs.inputs[0] = Input{o.channel, o.subChannel};
  o.inputs.count = 1;
  return true;
}

// A format of evenly spaced samples needs a rate that is a whole number a
// second for each input.
bool PacedFormat(const CaptureOptions& o, char* error, size_t size) {
  const OutputModule* module = FindOutputModule(o.format);
  // The rule concerns a readings file, so without --output the rate is free.
  if (!module || !module->paced || !o.output) return true;
  double each = o.rate / o.inputs.count;
  // 1000 readings a second over 4 inputs give 250 each and pass; over 3 inputs they give 333.33
  // and fail. A rate of 0, as fast as possible, has no even spacing and fails too.
  if (o.rate > 0.0 && each == std::floor(each)) return true;
  char what[48];
  std::snprintf(what, sizeof what, "--format %s and --rate", module->id);
  return Fail(error, size, "options", what,
              "its samples are evenly spaced: a rate of whole readings a second for each input");
}

// The checks across options once all are taken; fills `inputs` from
// --channel and --sub-channel when no --input was given.
bool CheckOptions(CaptureOptions& o, char* error, size_t size) {
  bool counted = o.countGiven;
  if (o.seconds > 0.0 && counted)
    return Fail(error, size, "options", "--readings or --continuous and --seconds",
                "give one of them");
  // Each term is 0 or 1, so the sum counts the outputs that want standard output. Two of them
  // would mix in one stream.
  int onStdout = IsStdout(o.output) + IsStdout(o.plot) + o.json;
  if (onStdout > 1)
    return Fail(error, size, "options", "--output -, --plot - and --json",
                "only one can go to standard output");
  if (o.from && (o.rate > 0.0 || o.seconds > 0.0 || counted || o.output))
    return Fail(error, size, "options", "--from and --readings, --seconds, --rate or --output",
                "a file read back takes none of them");
  // Clears the default of 1000, so that the time and not the count ends the run.
  if (o.seconds > 0.0) o.readings = 0;
  // The order matters: OneInput makes the input count at least 1 before PacedFormat divides by it.
  // The first failure stops the chain, so its message is the one kept.
  return OneInput(o, error, size) && PacedFormat(o, error, size);
}

void OptionError(const OwnOptions& own, int key, char** argv, char* error, size_t size) {
  // getopt_long reports a missing value with ':' because MergeTables puts a colon first in the
  // short options. The option's key is then in optopt.
  if (key == ':') {
    char name[40];
    std::snprintf(name, sizeof name, "--%s", LongName(own, optopt));
    Fail(error, size, "option", name, "needs a value");
    return;
  }
  // A long option as typed (unknown, or given a value it takes none of),
  // else "-z" for a short one, also inside a cluster such as -qz.
  const char* typed = argv[optind - 1];
  char shortName[3] = {'-', static_cast<char>(optopt), '\0'};
  // An unknown long option leaves optopt 0, but a flag given a value sets it to the flag's key.
  // Without the test for "--", --quiet=yes would be reported as -q.
  if (optopt == 0 || std::strncmp(typed, "--", 2) == 0)
    Fail(error, size, "unknown option", typed, "see --help");
  else
    Fail(error, size, "unknown option", shortName, "see --help");
}

// The list ends at 0, so 0 cannot be an option key. A null list refuses nothing.
bool Refuses(const OwnOptions& own, int key) {
  for (const int* k = own.refused; k && *k; ++k)
    if (*k == key) return true;
  return false;
}

bool Refusal(const OwnOptions& own, const char* name, char* error, size_t size) {
  char why[80];
  std::snprintf(why, sizeof why, "not taken by %s (see --help)", own.subcommand);
  return Fail(error, size, "option", name, why);
}

// One option of the merged table: 1 taken, -1 refused or bad.
int TakeOne(Parser& p, int key) {
  const OwnOptions& own = p.own;
  // Asked before the refusals, so a subcommand can read a shared option its own way even when its
  // list refuses it. Both 1 and -1 end the matter here.
  if (own.take) {
    int taken = own.take(own.context, key, p.value, p.error, p.errorSize);
    if (taken) return taken;
  }
  char name[40];
  std::snprintf(name, sizeof name, "--%s", LongName(own, key));
  // Comes before TakeShared, so a refused option is answered as refused even when its value is bad
  // as well.
  if (Refuses(own, key)) {
    Refusal(own, name, p.error, p.errorSize);
    return -1;
  }
  return TakeShared(p, key);
}

// The shared table and the subcommand's own, as getopt_long takes them.
void MergeTables(const OwnOptions& own, option* table, char* shortOptions, size_t size) {
  int n = 0;
  for (const option* o = kSharedLongOptions; o->name; ++o) table[n++] = *o;
  // Stops one short of the table's size to keep a place for the zero entry that getopt_long needs
  // at the end.
  for (const option* o = own.longOptions; o && o->name && n < kMostOptions - 1; ++o)
    table[n++] = *o;
  table[n] = option{nullptr, 0, nullptr, 0};
  // The leading colon makes getopt_long return ':' for a missing value, where it would else return
  // '?' as for an unknown option. The own letters must be "" and not null when there are none.
  std::snprintf(shortOptions, size, ":%s%s", kSharedShortOptions, own.shortOptions);
}

}  // namespace

int OptionValueError(const char* longName, const char* value, const char* expected, char* error,
                     size_t errorSize) {
  char name[40];
  std::snprintf(name, sizeof name, "--%s", longName);
  Fail(error, errorSize, name, value, expected);
  return -1;
}

// Does not reset `options`: the caller passes a record with its defaults set, and options typed on
// the line replace them. After a failure the record may be partly filled.
bool ParseOptions(const OwnOptions& own, int argc, char** argv, CaptureOptions& options,
                  char* error, size_t errorSize) {
  option table[kMostOptions];
  char shortOptions[96];
  MergeTables(own, table, shortOptions, sizeof shortOptions);
  optind = 0;  // getopt_long starts afresh
  opterr = 0;  // messages are ours
  for (;;) {
    int key = getopt_long(argc, argv, shortOptions, table, nullptr);
    if (key == -1) break;
    if (key == '?' || key == ':') {
      OptionError(own, key, argv, error, errorSize);
      return false;
    }
    Parser p{own, options, optarg, error, errorSize};
    if (TakeOne(p, key) < 0) return false;
  }
  // getopt_long moves arguments that are not options to the end, so a stray word typed before an
  // option is found here too.
  if (optind < argc)
    return Fail(error, errorSize, "unexpected argument", argv[optind], "see --help");
  // "-n 0" sets continuous under the key of --readings, which TakeOne has no reason to refuse.
  // Testing after the loop also lets a later "-n 5" undo it.
  if (options.continuous && Refuses(own, kOptContinuous))
    return Refusal(own, "--continuous (or --readings 0)", error, errorSize);
  return CheckOptions(options, error, errorSize);
}

bool ParseCaptureOptions(int argc, char** argv, CaptureOptions& options, char* error,
                         size_t errorSize) {
  options = CaptureOptions{};
  OwnOptions own{"capture", "", nullptr, nullptr, nullptr, nullptr};
  return ParseOptions(own, argc, argv, options, error, errorSize);
}

namespace {

static_assert(kMostAveraging == 256, "the help below says 1-256");

// `lines` is null where the text is put together at run time; AppendSharedHelp must then supply
// it.
struct OptionHelp {
  int key;
  const char* lines;
};

// Printed in this order. An option added to kSharedLongOptions needs a row here as well, or --help
// will not show it.
const OptionHelp kSharedHelp[] = {
    {kOptReadings, "  -n, --readings N      take N readings (default 1000; 0 until Ctrl-C)\n"},
    {kOptSeconds,
     "  -s, --seconds TIME    take readings for a time instead: 10, 10s, 500ms, 2min\n"},
    {kOptContinuous, "      --continuous      take readings until Ctrl-C or SIGTERM\n"},
    {kOptRate,
     "  -r, --rate HZ         readings at a fixed rate: 100, 10kHz (default: as fast\n"
     "                          as the board allows; 1MHz at most)\n"},
    {kOptChannel, "  -c, --channel 0-3     A/D input channel\n"},
    {kOptSubChannel, "  -e, --sub-channel 0-15  external sub-channel\n"},
    {kOptInput, "  -i, --input LIST      several inputs in turn: 1/3,3/14 or 0/0-15\n"},
    {kOptAveraging, "  -a, --averaging 1-256 conversions per reading\n"},
    {kOptSettle,
     "      --settle N        conversions thrown away after each switch of input\n"
     "                          (default 2)\n"},
    {kOptBase, "  -b, --base ADDR       base address: 544, 552, ... 624 (or 0x220 to 0x270)\n"},
    {kOptOutput, "  -o, --output FILE     the readings (- for standard output)\n"},
    {kOptFormat, nullptr},  // from the output modules
    {kOptNoHeader, "      --no-header       the readings without comment lines and column names\n"},
    {kOptPlot, "  -p, --plot FILE       an SVG picture of the run (- for standard output)\n"},
    {kOptPlotLog, "      --plot-log        the plot's histogram on a logarithmic count axis\n"},
    {kOptJson, "      --json            the summary as one JSON document on standard output\n"},
    {kOptFrom,
     "  -f, --from FILE       read a file capture wrote instead of the board\n"
     "                          (- for standard input)\n"},
    {kOptLimit, nullptr},  // the subcommand's own figures
    {kOptQuiet, "  -q, --quiet           no summary and no progress bar\n"},
    {kOptFloatingBus,
     "      --floating-bus    every I/O address without the board reads 0xFF\n"
     "                          (as on most PCs, where the probe then finds a board)\n"},
    {kOptGenerator,
     "      --generator IN=SHAPE:AMPLITUDE:FREQUENCY[:OFFSET]\n"
     "                        a signal on input C/E in place of its own, repeatable:\n"
     "                          sine, triangle, square or dc, such as\n"
     "                          3/11=sine:4.5V:13Hz, 0/5=square:250mV:1.5kHz:1V\n"},
    {kOptHelp, "  -h, --help            this text\n"},
    {kOptVersion, "      --version         the program's version\n"},
};

const char kCaptureLimitHelp[] =
    "  -l, --limit EXPR      a pass/fail limit, repeatable:\n"
    "                          mean=V+-T (or mean=V\xC2\xB1T), sigma<=V, min>=V, max<=V,\n"
    "                          p2p<=V in volts; eres>=BITS, nfres>=BITS in bits;\n"
    "                          3/12:sigma<=V for one input only\n";

// `text` must already be a terminated string. strncat writes its zero beyond the count it is
// given, hence the 1 taken off; a full buffer leaves a count of 0 and the rest of the help is
// dropped.
void Append(char* text, size_t size, const char* lines) {
  std::strncat(text, lines, size - std::strlen(text) - 1);
}

// "--format F  the readings as csv (default), tsv or ndjson", from the
// output modules.
void AppendFormatHelp(char* text, size_t size) {
  char ids[200], line[300];
  OutputModuleIds(ids, sizeof ids);
  // The default shown is the first output module, while the parser's default is the "csv" in
  // CaptureOptions, so the two must name the same one.
  std::snprintf(line, sizeof line, "      --format F        the readings as %s (default %s)\n", ids,
                kOutputModules[0]->id);
  Append(text, size, line);
}

}  // namespace

void AppendSharedHelp(const int* refused, const char* limitHelp, char* text, size_t size) {
  // Filled in only so that Refuses can search the list; its other fields are not used.
  OwnOptions own{"", "", nullptr, refused, nullptr, nullptr};
  for (const OptionHelp& h : kSharedHelp) {
    if (Refuses(own, h.key)) continue;
    bool simulated = h.key == kOptFloatingBus || h.key == kOptGenerator;
    if (simulated && !HasFloatingBusOption()) continue;
    if (h.key == kOptFormat) {
      AppendFormatHelp(text, size);
      continue;
    }
    // Where --continuous is refused, ParseOptions turns down "-n 0" too, so the usual line with "0
    // until Ctrl-C" would mislead.
    if (h.key == kOptReadings && Refuses(own, kOptContinuous)) {
      Append(text, size, "  -n, --readings N      take N readings\n");
      continue;
    }
    Append(text, size, h.key == kOptLimit ? limitHelp : h.lines);
  }
}

// A const array would be private to its source file by default; the extern declaration in
// options.h is what lets other files link to it.
const char kExitStatusHelp[] =
    "Exit status: 0 done (every limit passed), 1 a limit failed, 2 a bad option,\n"
    "a bad file or an output that cannot be written, 3 no board at the address\n"
    "or a board that stopped answering, 4 readings that cannot answer the question\n"
    "(not judged); 130, 143 or 129 when Ctrl-C, SIGTERM or SIGHUP cut a run short\n"
    "(every reading taken is kept).\n";

void CaptureUsage(const char* program, char* text, size_t size) {
  // Starts the text afresh, which gives the appends below a terminated string to add to.
  std::snprintf(text, size,
                "Usage: %s capture [options]\n"
                "Reads the Model Q47 without a screen and writes what it read.\n"
                "The board's place and input come from Q47ewin.cfg in this directory\n"
                "(defaults when it cannot be read; the file is never written).\n"
                "\n",
                program);
  AppendSharedHelp(nullptr, kCaptureLimitHelp, text, size);
  Append(text, size, "\n");
  Append(text, size, kExitStatusHelp);
}
