/*
 * Turns a subcommand's command line into one CharOptions and writes its help text.
 * ParseCharOptions hands capture straight to ParseCaptureOptions; for the others it bundles their
 * own long options, the refused shared options and the TakeOwn callback for ParseOptions. TakeOwn
 * works on the same CharOptions that ParseOptions fills, so own and shared values land in one
 * struct, and it relies on the command being stored there first. Checks that need the whole line,
 * such as the number of inputs, come after the parse. Tables and texts are picked by switching on
 * the subcommand.
 */
#include "characterise/options.h"

#include <getopt.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "board/board.h"
#include "capture/output_module.h"
#include "capture/units.h"

namespace {

// Numbered on from kFirstOwnOption because TakeOwn switches on these and the shared kOpt keys
// together, so no two may be equal.
enum OwnKey {
  kAveragings = kFirstOwnOption,
  kDetrend,
  kSignal,
  kFrequency,
};

// Each table ends in an all-zero entry, as getopt_long requires, since it carries no length. The
// null flag pointer makes getopt_long return the key itself.
const option kNoiseOptions[] = {
    {"averagings", required_argument, nullptr, kAveragings},
    {nullptr, 0, nullptr, 0},
};
const option kAllanOptions[] = {
    {"detrend", no_argument, nullptr, kDetrend},
    {nullptr, 0, nullptr, 0},
};
const option kLinearityOptions[] = {
    {"signal", required_argument, nullptr, kSignal},
    {nullptr, 0, nullptr, 0},
};
const option kSineOptions[] = {
    {"frequency", required_argument, nullptr, kFrequency},
    {nullptr, 0, nullptr, 0},
};

// The shared options a characterisation cannot apply: it judges a record of
// a known length, and its picture has no count axis to take a logarithm of.
// allan and sine take a record's length in time as well.
constexpr int kRefusedByAllan[] = {kOptContinuous, kOptPlotLog, kOptSettle, 0};
// A 0 ends the list, so no option key may be 0. These subcommands size a record in readings, hence
// --seconds is refused here.
constexpr int kRefusedByOthers[] = {kOptSeconds, kOptContinuous, kOptPlotLog, kOptSettle, 0};

// The figures each subcommand's limits may name.
constexpr const char* kNoiseFigures[] = {"mean",  "sigma", "p2p",  "eres",
                                         "nfres", "nfp2p", "enob", nullptr};
// The null ends the list, and TakeLimit walks up to it when it prints the names. LimitHelp spells
// the figures out separately, so a change here needs a look there.
constexpr const char* kAllanFigures[] = {"adev", "tau", "drift", "missed", nullptr};
constexpr const char* kScanFigures[] = {"mean", "sigma", "p2p", "nfres", "settle", nullptr};
constexpr const char* kLinearityFigures[] = {"dnl", "inl", "inl_ep", "missing", nullptr};
constexpr const char* kSineFigures[] = {"sinad", "enob",      "enob_sinad", "snr",  "thd",
                                        "sfdr",  "frequency", "amplitude",  nullptr};

// Capture has no figures of its own and ParseCharOptions never gets here with it; the last return
// only gives every path a valid, null-ended list.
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
    case Subcommand::kCapture:
      break;
  }
  return kNoiseFigures;
}

// Null means the subcommand adds no long options: scan has only the shared ones, which is why
// --detrend is unknown to it.
const option* OwnLongOptions(Subcommand command) {
  switch (command) {
    case Subcommand::kNoise:
      return kNoiseOptions;
    case Subcommand::kAllan:
      return kAllanOptions;
    case Subcommand::kLinearity:
      return kLinearityOptions;
    case Subcommand::kSine:
      return kSineOptions;
    case Subcommand::kScan:
    case Subcommand::kCapture:
      return nullptr;
  }
  return nullptr;
}

const int* Refused(Subcommand command) {
  return command == Subcommand::kAllan || command == Subcommand::kSine ? kRefusedByAllan
                                                                       : kRefusedByOthers;
}

// Parses straight into the next free slot and counts it only on success, so a failed limit never
// becomes part of the list. Returns 1 when the limit is taken, otherwise what OptionValueError
// returns.
int TakeLimit(CharOptions& o, const char* value, char* error, size_t size) {
  // Has to come before the parse, which would otherwise write one past the end of figureLimits.
  if (o.figureLimitCount == kMaxFigureLimits)
    return OptionValueError("limit", value, "too many limits", error, size);
  const char* why = "";
  if (ParseFigureLimit(value, FigureNames(o.command), o.figureLimits[o.figureLimitCount], why)) {
    ++o.figureLimitCount;
    return 1;
  }
  // Adds the names this subcommand knows to the reason, so for allan the text ends in "(figures:
  // adev tau drift missed)".
  char expected[200];
  std::snprintf(expected, sizeof expected, "%s (figures:", why);
  for (const char* const* name = FigureNames(o.command); *name; ++name) {
    // The bound of strncat counts the characters added, not the buffer, so the text already there
    // and the final null are taken off. A long list is cut short rather than overrunning.
    std::strncat(expected, " ", sizeof expected - std::strlen(expected) - 1);
    std::strncat(expected, *name, sizeof expected - std::strlen(expected) - 1);
  }
  std::strncat(expected, ")", sizeof expected - std::strlen(expected) - 1);
  return OptionValueError("limit", value, expected, error, size);
}

// Shared by --averaging and --averagings; name is the one typed, so the message points at the
// right option. The parser starts its count again each time, so the last of several such options
// wins.
int TakeAveragings(CharOptions& o, const char* name, const char* value, char* error, size_t size) {
  if (ParseAveragingList(value, o.averagings, kMaxAveragings, o.averagingCount)) return 1;
  char expected[80];
  std::snprintf(expected, sizeof expected,
                "averaging counts from 1 to %u, ascending, such as 1,4,16", kMostAveraging);
  return OptionValueError(name, value, expected, error, size);
}

// A characterisation's own options, and the limits on its own figures;
// noise's --averaging is a list of one.
int TakeOwn(void* context, int key, const char* value, char* error, size_t size) {
  // The context is the CharOptions that ParseCharOptions put into OwnOptions, so the cast must
  // match the type passed there.
  CharOptions& o = *static_cast<CharOptions*>(context);
  // Returns 1 for an option taken, 0 for a key not handled here, and the result of
  // OptionValueError for a bad value.
  switch (key) {
    case kOptLimit:
      // Taken here for every characterisation, so that the limit is checked against figure names
      // and goes into figureLimits, not into capture's limits.
      return TakeLimit(o, value, error, size);
    case kOptAveraging:
      // Only noise reads a list. For the others 0 leaves the option to the shared meaning, a
      // single averaging count.
      if (o.command != Subcommand::kNoise) return 0;
      return TakeAveragings(o, "averaging", value, error, size);
    case kAveragings:
      return TakeAveragings(o, "averagings", value, error, size);
    case kDetrend:
      o.detrend = true;
      return 1;
    case kSignal:
      if (std::strcmp(value, "sine") == 0)
        o.signal = TestSignal::kSine;
      else if (std::strcmp(value, "ramp") == 0)
        o.signal = TestSignal::kRamp;
      else
        return OptionValueError("signal", value, "sine or ramp", error, size);
      return 1;
    case kFrequency:
      // Parsed like a rate, so it takes the same units. An untyped frequency stays 0, which means
      // that the fit has to find it, so 0 is no value to type.
      if (ParseRate(value, o.frequency)) return 1;
      return OptionValueError("frequency", value, "a frequency above 0, such as 13, 13Hz or 1.5kHz",
                              error, size);
    default:
      return 0;
  }
}

}  // namespace

// Strict on purpose: the items must rise, so duplicates fail too, and nothing but digits may stand
// between the commas. After a failure count holds the items accepted so far, so callers go by the
// result alone.
bool ParseAveragingList(const char* text, int* averagings, int capacity, int& count) {
  count = 0;
  const char* end = text + std::strlen(text);
  while (text < end) {
    const char* comma = static_cast<const char*>(std::memchr(text, ',', end - text));
    const char* itemEnd = comma ? comma : end;
    int value = 0;
    // from_chars skips no spaces and takes no plus sign, and it reports a number too large for an
    // int through ec. For "4x" it stops at the x, short of itemEnd, which the check below turns
    // into a failure.
    auto [ptr, ec] = std::from_chars(text, itemEnd, value);
    // The capacity is tested before the item is stored, and the previous item is looked at only if
    // there is one. For "4,2" the 4 is stored, then 2 <= 4 fails the list.
    if (text == itemEnd || ec != std::errc() || ptr != itemEnd || value < 1 ||
        value > static_cast<int>(kMostAveraging) || count == capacity ||
        (count && value <= averagings[count - 1]))
      return false;
    averagings[count++] = value;
    if (!comma) return true;
    text = comma + 1;
  }
  // Reached for an empty text and after a trailing comma: "1,4," stores both numbers, then text
  // equals end and the loop stops.
  return false;
}

// Compares with CommandName, so the spelling lives in one place. The match is exact and
// case-sensitive, and command is left alone when nothing matches.
bool SubcommandOf(const char* name, Subcommand& command) {
  // Written out by hand: a new subcommand missing from this list cannot be named on the command
  // line.
  for (Subcommand c : {Subcommand::kCapture, Subcommand::kNoise, Subcommand::kAllan,
                       Subcommand::kScan, Subcommand::kLinearity, Subcommand::kSine})
    if (std::strcmp(name, CommandName(c)) == 0) return command = c, true;
  return false;
}

// Serves the lookup, the error messages and the help alike. The switch has no default, so a
// compiler can warn of an enumerator left out.
const char* CommandName(Subcommand command) {
  switch (command) {
    case Subcommand::kCapture:
      return "capture";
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
  // Clears whatever an earlier parse left, so the same object can be used again. The command
  // follows at once because TakeLimit and TakeOwn choose by it during the parse.
  options = CharOptions{};
  options.command = command;
  if (command == Subcommand::kCapture)
    return ParseCaptureOptions(argc, argv, options, error, errorSize);
  OwnOptions own{CommandName(command), "",      OwnLongOptions(command),
                 Refused(command),     TakeOwn, &options};
  if (!ParseOptions(own, argc, argv, options, error, errorSize)) return false;
  // Counted once the whole line is read, since one --input can name several: "1/3,1/4" is two and
  // only scan accepts it.
  if (options.inputs.count > 1 && command != Subcommand::kScan) {
    std::snprintf(error, errorSize, "--input: %s judges one input (scan takes many)",
                  CommandName(command));
    return false;
  }
  // Its steps change the input or the averaging and start their own grids,
  // which a file of evenly spaced samples, a channel each input, cannot hold.
  const OutputModule* module = FindOutputModule(options.format);
  // Format and output may be typed in either order, so this too waits for the end of the parse. A
  // paced format is refused only when an output is asked for.
  if (module && module->paced && options.output) {
    std::snprintf(error, errorSize,
                  "--format %s: %s's steps change the input or the averaging; use csv, tsv or "
                  "ndjson",
                  module->id, CommandName(command));
    return false;
  }
  return true;
}

namespace {

// Each text begins with the subcommand's name because CharUsage prints it right after the
// program's. The defaults are typed out, so they have to be changed together with the kDefault
// constants in options.h.
const char* Purpose(Subcommand command) {
  switch (command) {
    case Subcommand::kNoise:
      return "noise [options]\n"
             "The noise of one input at each averaging: sigma, peak to peak, effective\n"
             "and noise-free resolution, ENOB, how sigma follows 1/sqrt(n), and the\n"
             "averaging beyond which it stops paying.\n"
             "      --averagings LIST ascending, 1 to 256 (default 1,2,4,...,256);\n"
             "                          -a N is the list of one\n"
             "  readings: per averaging (default 4096)\n";
    case Subcommand::kAllan:
      return "allan [options]\n"
             "A paced record of one input: the overlapping Allan deviation at tau = 2^k\n"
             "reading intervals with the noise type and its interval, its minimum or\n"
             "floor, and the drift on the readings' times.\n"
             "      --detrend         take the fitted straight line away first\n"
             "  rate: default 1000 a second; length: default 60 s, or -n readings\n";
    case Subcommand::kScan:
      return "scan [options]\n"
             "Every input of a set (default all 64): level, noise and settling after\n"
             "the switch (the step kept, the conversions to throw away), moving, open,\n"
             "0 V and clipped inputs flagged.\n"
             "  readings: per input (default 512)\n";
    case Subcommand::kLinearity:
      return "linearity [options]\n"
             "The code-density test on the signal fitted to each reading's time: DNL\n"
             "of every code with its uncertainty, INL, missing and wide codes; a record\n"
             "that is not a sweep across the range is not judged (status 4).\n"
             "      --signal sine|ramp the signal on the input (default sine)\n"
             "  readings: default 11534336 (DNL to 0.1 code); averaging: default 1\n";
    case Subcommand::kSine:
      return "sine [options]\n"
             "The sine test on each reading's own time: the four-parameter fit's\n"
             "frequency, amplitude, offset and phase, SINAD, ENOB, SNR, THD and the\n"
             "harmonics' levels, SFDR of paced readings, coherent test frequencies.\n"
             "      --frequency HZ    the sine's known frequency: the three-parameter fit\n"
             "  length: default 5 s, or -n readings; rate: as fast as the bus allows,\n"
             "  or paced with --rate (SFDR needs it)\n";
    case Subcommand::kCapture:
      break;
  }
  return "";
}

// Kept apart from Purpose because it goes through AppendSharedHelp, where --limit is described
// along with the shared options.
const char* LimitHelp(Subcommand command) {
  switch (command) {
    case Subcommand::kNoise:
      return "  -l, --limit EXPR      a pass/fail limit, repeatable: NAME<=V, NAME>=V,\n"
             "                          NAME=V+-T; [AVERAGING:]mean, sigma, p2p (volts),\n"
             "                          eres, nfres, enob (bits)\n";
    case Subcommand::kAllan:
      return "  -l, --limit EXPR      a pass/fail limit, repeatable: NAME<=V, NAME>=V,\n"
             "                          NAME=V+-T; adev (volts, the minimum), tau (s),\n"
             "                          drift (V/s), missed\n";
    case Subcommand::kScan:
      return "  -l, --limit EXPR      a pass/fail limit, repeatable: NAME<=V, NAME>=V,\n"
             "                          NAME=V+-T; [C/S:]mean, sigma, p2p (volts),\n"
             "                          nfres (bits), settle (readings)\n";
    case Subcommand::kLinearity:
      return "  -l, --limit EXPR      a pass/fail limit, repeatable: NAME<=V, NAME>=V,\n"
             "                          NAME=V+-T; dnl, inl (best fit), inl_ep (end point),\n"
             "                          missing\n";
    case Subcommand::kSine:
      return "  -l, --limit EXPR      a pass/fail limit, repeatable: NAME<=V, NAME>=V,\n"
             "                          NAME=V+-T; sinad, snr (dB), enob, enob_sinad (bits),\n"
             "                          thd (dBc), sfdr (dB), frequency (Hz), amplitude (V)\n";
    case Subcommand::kCapture:
      break;
  }
  return "";
}

}  // namespace

// Builds the text in place, each step adding to the last, so snprintf has to come first to leave a
// terminated string. The size must be at least 1, or the subtractions below would wrap round.
void CharUsage(Subcommand command, const char* program, char* text, size_t size) {
  if (command == Subcommand::kCapture) return CaptureUsage(program, text, size);
  std::snprintf(text, size, "Usage: %s %s\n", program, Purpose(command));
  AppendSharedHelp(Refused(command), LimitHelp(command), text, size);
  // When the buffer is full the bound is 0 and nothing is added, so a small buffer gives a
  // shortened help.
  std::strncat(text,
               "\nThe board's place and input come from Q47ewin.cfg in this directory (never\n"
               "written).\n",
               size - std::strlen(text) - 1);
  std::strncat(text, kExitStatusHelp, size - std::strlen(text) - 1);
}
