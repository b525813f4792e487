/*
 * Sends each verdict to the counters and to whichever of the text and JSON outputs is set; a
 * limit's Judge calls come before its one EndLimit, which reads and clears their count.
 */
#include "characterise/verdicts.h"

#include <cstdio>
#include <cstring>

void Judge(Verdicts& v, const FigureLimit& limit, const char* row, double measured) {
  bool pass = FigurePasses(limit, measured);
  ++v.judged;
  // Counts rows, not limits: a limit that fails on three rows adds 3.
  if (!pass) ++v.failed;
  if (v.out) {
    char line[256];
    int n = std::snprintf(line, sizeof line, "limit %-24s %-14s measured %-14.6g %s\n", limit.text,
                          row, measured, pass ? "PASS" : "FAIL");
    // snprintf returns the length the whole text needs, so a longer line is appended as the 255
    // characters that fit.
    Append(*v.out, line, n < static_cast<int>(sizeof line) ? n : sizeof line - 1);
  }
  if (v.json) {
    nlohmann::json entry = {{"limit", limit.text}, {"pass", pass}};
    if (*row) entry["row"] = row;
    entry["measured"] = measured;
    v.json->push_back(entry);
  }
}

void EndLimit(Verdicts& v, const FigureLimit& limit) {
  if (v.judged == 0) {
    ++v.failed;
    if (v.out) {
      char line[256];
      int n = std::snprintf(line, sizeof line, "limit %-24s no such figure measured     FAIL\n",
                            limit.text);
      Append(*v.out, line, n < static_cast<int>(sizeof line) ? n : sizeof line - 1);
    }
    if (v.json) v.json->push_back({{"limit", limit.text}, {"pass", false}, {"measured", nullptr}});
  }
  // Without this reset, a following limit that matched no row would escape the failure above.
  v.judged = 0;
}

void LimitNotJudged(Verdicts& v, const FigureLimit& limit, const char* why) {
  // Leaves judged alone, so EndLimit, called for this limit with judged at 0, would also count it
  // as failed.
  ++v.notJudged;
  if (v.out) {
    char line[512];
    int n = std::snprintf(line, sizeof line, "limit %-24s not judged: %s\n", limit.text, why);
    Append(*v.out, line, n < static_cast<int>(sizeof line) ? n : sizeof line - 1);
  }
  if (v.json) {
    v.json->push_back(
        {{"limit", limit.text}, {"pass", nullptr}, {"measured", nullptr}, {"not_judged", why}});
  }
}
