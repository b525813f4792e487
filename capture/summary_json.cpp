/*
 * Turns the figures of a capture into nlohmann::json values, one function for each part of the
 * document, and writes a document out as text. The builders share no state: each takes plain
 * structs or numbers and returns a value, which the caller merges with the others. Many figures
 * that do not exist become null or lose their key, so that a consumer does not take a placeholder
 * 0 for a measurement. AppendJson comes last, because it serialises the whole document at once.
 */
#include "capture/summary_json.h"

#include <signal.h>

#include <cstring>
#include <string>

#include "capture/session.h"

using nlohmann::json;

namespace {

// There is no default case, so a compiler that warns about unhandled enumerators points here when
// LimitQuantity grows. Only a value outside the list reaches "?".
const char* QuantityName(LimitQuantity q) {
  switch (q) {
    case LimitQuantity::kMean:
      return "mean";
    case LimitQuantity::kSigma:
      return "sigma";
    case LimitQuantity::kMin:
      return "min";
    case LimitQuantity::kMax:
      return "max";
    case LimitQuantity::kPeakToPeak:
      return "p2p";
    case LimitQuantity::kEffRes:
      return "eres";
    case LimitQuantity::kNoiseFree:
      return "nfres";
  }
  return "?";
}

// Channel 1 with sub-channel 3 gives "1/3". InputJson, LimitJson and RunJson all use this text, so
// a consumer can match their entries by it.
std::string InputText(const Input& input) {
  return std::to_string(input.channel) + "/" + std::to_string(input.subChannel);
}

// Null for any other number, 0 included, which EndingJson turns into a JSON null.
const char* SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return nullptr;
  }
}

}  // namespace

json InputJson(const Input& input, const CaptureSummary& s) {
  json j = {{"input", InputText(input)},
            {"channel", input.channel},
            {"sub_channel", input.subChannel},
            {"readings", s.readings},
            {"timeouts", s.timeouts}};
  // Without readings the statistics' keys are absent, not null, so a consumer has to look at
  // "readings" first.
  if (s.readings == 0) return j;
  j.update({{"mean_volts", s.mean},
            {"mean_code", s.meanCode},
            {"sigma_volts", s.stdDev},
            {"sigma_codes", s.stdDevCodes},
            {"min_volts", s.minVolts},
            {"min_code", s.minCode},
            {"max_volts", s.maxVolts},
            {"max_code", s.maxCode},
            {"p2p_volts", s.peakToPeak},
            {"p2p_codes", s.peakToPeakCodes},
            {"eres_bits", s.effRes},
            {"nfres_bits", s.noiseFree},
            {"digital_on_share", s.digitalOnShare}});
  // Of the readings' sums; null where a file read back did not give them.
  auto known = [&s](double value) { return s.exactKnown ? json(value) : json(nullptr); };
  j.update({{"exact_mean_volts", known(s.exactMean)},
            {"exact_mean_code", known(s.exactMeanCode)},
            {"exact_sigma_volts", known(s.exactStdDev)},
            {"exact_sigma_codes", known(s.exactStdDevCodes)}});
  return j;
}

json LimitJson(const Limit& limit, const Input& input, const CaptureSummary& summary) {
  json measured = nullptr;
  // The verdict below comes from LimitPasses even with no readings, so "pass" is present while
  // "measured" is null.
  if (summary.readings > 0) measured = MeasuredValue(summary, limit.quantity);
  return {{"limit", limit.text},
          {"input", InputText(input)},
          {"quantity", QuantityName(limit.quantity)},
          {"unit", InVolts(limit.quantity) ? "V" : "bits"},
          {"measured", measured},
          {"pass", LimitPasses(limit, summary)}};
}

json TimingJson(const Timing& t, double rate) {
  json asked = nullptr;
  if (rate > 0.0) asked = rate;
  // "seconds" ends at the last reading's start, not its end: a lastNs of 2500000000 gives 2.5. A
  // single start has no spacing, hence the 0.0 for the mean. A longest reading of 0 means that no
  // duration was recorded and becomes null.
  return {{"rate_asked_hz", asked},
          {"rate_reached_hz", RateReached(t)},
          {"seconds", static_cast<double>(t.lastNs) / 1e9},
          {"spacing_mean_seconds", t.starts > 1 ? t.meanNs / 1e9 : 0.0},
          {"spacing_sd_seconds", SpacingStdDev(t)},
          {"largest_gap_seconds", static_cast<double>(t.largestGapNs) / 1e9},
          {"missed_deadlines", t.missed},
          {"longest_reading_seconds", t.longestReadingNs > 0
                                          ? json(static_cast<double>(t.longestReadingNs) / 1e9)
                                          : json(nullptr)}};
}

json EndingJson(Ending ending, int signal, uint64_t taken, uint64_t readings, double seconds) {
  // An ending not named below is reported as "complete", so a new Ending value needs its own line
  // here.
  const char* how = "complete";
  if (ending == Ending::kInterrupted) how = "interrupted";
  if (ending == Ending::kBoardStopped) how = "board stopped";
  if (ending == Ending::kSinkStopped) how = "write failed";
  json asked = nullptr, time = nullptr, name = nullptr;
  // A count or time of 0 stands for a bound that was not asked for and stays null.
  if (readings) asked = readings;
  if (seconds > 0.0) time = seconds;
  if (const char* n = SignalName(signal)) name = n;
  return {{"ending", how},
          {"taken", taken},
          {"readings_asked", asked},
          {"seconds_asked", time},
          {"signal", name}};
}

namespace {

// The value, or null where 0 means "not known" or "none".
template <typename T>
json OrNull(T value) {
  // T{} is zero for the integers and doubles passed here. Use it only where 0 cannot be a real
  // figure: RunJson passes "taken" and "timeouts" directly, since 0 is a valid count for them.
  if (value == T{}) return nullptr;
  return value;
}

}  // namespace

json RunJson(const RunFacts& f) {
  // Made an array explicitly, because a default json value is null and a run without inputs would
  // then not give [].
  json inputs = json::array();
  for (int i = 0; f.inputs && i < f.inputs->count; ++i)
    inputs.push_back(InputText(f.inputs->inputs[i]));
  // nlohmann::json takes a braced list for an object when each element is a pair that starts with
  // a string, so every entry has to stay one key with one value.
  return {{"program", ProgramName()},
          {"version", Q47_VERSION},
          {"subcommand", SubcommandName()},
          {"started", StartedText()},
          {"board", {{"model", "Q47"}, {"adc", OrNull(f.adc)}}},
          {"from", f.from ? json(f.from) : json(nullptr)},
          {"setup",
           {{"averaging", OrNull(f.averaging)}, {"inputs", inputs}, {"rate_hz", OrNull(f.rate)}}},
          {"record",
           {{"taken", f.taken},
            {"planned", OrNull(f.planned)},
            {"timeouts", f.timeouts},
            {"interrupted", f.signal != 0}}},
          {"status", f.status}};
}

void AppendJson(OutFile& out, const json& document) {
  // The indent of -1 keeps the document on one line. The replace handler puts U+FFFD for bytes
  // that are not UTF-8, such as in a file name, where the default handler would throw.
  std::string text = document.dump(-1, ' ', false, json::error_handler_t::replace);
  text += '\n';
  Append(out, text.data(), text.size());
}
