/*
 * Picks for each reading the exact mean or the console's floored code, and words the report line
 * saying which the figures rest on.
 */
#include "characterise/exact_code.h"

#include <cmath>

#include "capture/stats.h"
#include "characterise/append_f.h"
#include "characterise/noise.h"

bool GivesExactCode(const CharReading& r) {
  // A negative or NaN exactCode fails this test, so MeanCodeOf falls back to the code.
  return r.averaging > 1 && r.exactCode >= 0.0;
}

double MeanCodeOf(const CharReading& r) {
  return GivesExactCode(r) ? r.exactCode : r.code;
}

double FlooredCode(double meanCode) {
  // Rounds down: 1234.9 gives 1234.
  return std::floor(meanCode);
}

void AppendCodeNote(OutFile& out, const char* figures, bool exact, int averaging) {
  // The caller's exact flag outranks averaging; by the printed formula, averaging 16 gives 15 /
  // 32, about 0.469 code.
  if (exact)
    AppendF(out,
            "%s: of the readings' exact means, the conversions' sum over the averaging; the "
            "console's code is floored, up to %.3f code below at averaging %d ((n - 1) / 2n)\n",
            figures, -FlooredBiasCodes(averaging), averaging);
  else if (averaging > 1)
    AppendF(out,
            "%s: of the floored codes, up to %.3f code below the exact mean at averaging %d "
            "((n - 1) / 2n); the readings do not all carry their conversions' sums\n",
            figures, -FlooredBiasCodes(averaging), averaging);
  else
    AppendF(out, "%s: of the codes, one conversion a reading (nothing floored)\n", figures);
}
