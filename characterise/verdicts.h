// The verdict of each --limit: a line "limit TEXT  ROW  measured VALUE
// PASS" in the table, an entry in the JSON, and the count that failed.
#pragma once

#include <nlohmann/json.hpp>

#include "capture/out_file.h"
#include "characterise/figure_limits.h"

struct Verdicts {
  OutFile* out;          // null: no lines
  nlohmann::json* json;  // null: no entries
  int failed;
  int judged;     // of the current limit, so a limit that covers no row fails
  int notJudged;  // limits the record cannot answer: neither passed nor failed
};

// One judgement of `limit` on the row named `row` ("" for the whole run).
void Judge(Verdicts& verdicts, const FigureLimit& limit, const char* row, double measured);

// Ends the current limit: when it judged nothing, it fails as "no figure".
void EndLimit(Verdicts& verdicts, const FigureLimit& limit);

// A limit on a figure the record cannot give, and `why`: neither passed nor
// failed, a line "limit TEXT  not judged: WHY" and an entry with "pass" null;
// counted in notJudged, so the run's status says not judged.
void LimitNotJudged(Verdicts& verdicts, const FigureLimit& limit, const char* why);
