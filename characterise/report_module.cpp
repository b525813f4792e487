/*
 * Frames an analysis's own output with what every report states, once as text, once as JSON and
 * once as SVG. The text and JSON writers each send the limits through JudgeLimits with fresh
 * Verdicts, aimed at the stream or at a JSON array, and return the failed count. The picture
 * judges nothing and returns 0.
 */
#include "characterise/report_module.h"

#include <cstdio>

#include "capture/report.h"
#include "capture/summary_json.h"
#include "characterise/append_f.h"

void JudgeLimits(const Analysis& analysis, const CharOptions& o, Verdicts& verdicts) {
  // An analysis may leave `judge` or `judgeOwn` null; that part is then skipped.
  if (analysis.judge)
    for (int i = 0; i < o.figureLimitCount; ++i) analysis.judge(verdicts, o.figureLimits[i]);
  if (analysis.judgeOwn) analysis.judgeOwn(verdicts);
}

namespace {

int WriteText(OutFile& out, const ReportFacts& f) {
  const CharOptions& o = *f.options;
  const RunRecord& r = *f.record;
  if (!o.quiet) {
    if (f.analysis->titled) AppendF(out, "%s\n", f.title);
    f.analysis->table(out);
  }
  if (r.signal)
    WriteInterrupted(out, r.taken, r.planned, static_cast<double>(r.endNs) / 1e9,
                     o.from ? 0.0 : o.seconds);
  Verdicts verdicts{&out, nullptr, 0, 0, 0};
  JudgeLimits(*f.analysis, o, verdicts);
  return verdicts.failed;
}

int WriteJson(OutFile& out, const ReportFacts& f) {
  const CharOptions& o = *f.options;
  const RunRecord& r = *f.record;
  nlohmann::json doc = RunJson(RunFacts{r.setup->adc, o.from, f.averaging, f.judged, o.rate,
                                        r.taken, r.planned, r.timeouts, r.signal, f.status});
  if (f.analysis->titled) doc["title"] = f.title;
  f.analysis->json(doc);
  nlohmann::json limits = nlohmann::json::array();
  // Judging fills `limits` through this pointer, so the array is copied into the document only
  // afterwards.
  Verdicts verdicts{nullptr, &limits, 0, 0, 0};
  JudgeLimits(*f.analysis, o, verdicts);
  doc["limits"] = limits;
  AppendJson(out, doc);
  return verdicts.failed;
}

int WriteSvg(OutFile& out, const ReportFacts& f) {
  char footer[400];
  // snprintf cuts a footer longer than 399 characters, as a title with a long file path can give.
  std::snprintf(footer, sizeof footer, "%s - %s %s - %s", f.title, ProgramName(), Q47_VERSION,
                StartedText());
  f.analysis->plot(out, footer);
  return 0;
}

}  // namespace

const ReportModule kTextReport = {"text", WriteText};
const ReportModule kJsonReport = {"json", WriteJson};
const ReportModule kSvgReport = {"svg", WriteSvg};
