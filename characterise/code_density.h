// The code-density test of IEEE Std 1241 on the level applied at each
// reading (from a fit of the test signal to the readings' own times, see
// level_fit.h): each transition where as many levels lie below it as codes
// below its code, so a record with gaps loses readings, never accuracy; from them the differential
// and integral non-linearity, each with its uncertainty, and the missing codes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "capture/stats.h"

// The signal a linearity record holds: a sine, or a triangle (its sweeps
// ramps).
enum class TestSignal { kSine, kRamp };

// Readings by default: a full-scale sine then puts about 160 readings in
// the middle code, so its DNL is known to sqrt(pi 2^15 / M) = 0.1 code,
// with a tenth more for those a sine slightly over full scale spends
// beyond the ends.
constexpr uint64_t kDefaultDensityReadings = 176 * 65536ull;
// A wide code is one whose DNL exceeds kWideDnl by kWideSigmas times its
// uncertainty (2.5: a code of that width passes by chance 0.6 % of the time).
constexpr double kWideDnl = 0.5;
constexpr double kWideSigmas = 2.5;
// The DNL uncertainty a record is judged with at most: beyond it a missing
// code lies within two uncertainties of a whole one.
constexpr double kJudgedDnlSigma = 0.5;
// The DNL uncertainty a record is long enough for; a shorter record is
// told how many readings would give it.
constexpr double kWantedDnlSigma = 0.1;

// The count of levels below a transition is smoothed by a Gaussian of the
// input's noise, held within these bounds (codes): the converter's noise
// spreads the codes so, and the count then no longer depends on where
// between two readings' levels a transition falls.
constexpr double kLeastSmoothingCodes = 0.5;
constexpr double kMostSmoothingCodes = 3.0;

struct CodeDensity {
  int firstCode;  // the codes from firstCode to lastCode are judged; the
  int lastCode;   // lowest and highest code seen are the signal's ends
  size_t readings;
  double meanWidth;  // of the judged codes, in the fitted level's codes
  // At each code from firstCode to lastCode + 1: its lower transition (the
  // level where code - 1 turns to code) and the INL there, in code widths.
  double transition[kCodes];
  double inlEndPoint[kCodes];
  double inlBestFit[kCodes];
  double inlSigma[kCodes];  // one standard deviation of the transition, code widths
  // Of each judged code: width / meanWidth - 1, its one standard deviation
  // 1/sqrt(n) (n the readings its width would hold at the signal's density
  // there: IEEE 1241's sqrt(pi 2^(N-1) / M) at the middle of a sine) and
  // its readings.
  double dnl[kCodes];
  double dnlSigma[kCodes];
  uint64_t hits[kCodes];
  double largestDnlSigma;  // over the judged codes
  int missing;             // judged codes without a reading
  int worstDnlCode;
  int worstInlEndPointCode;
  int worstInlBestFitCode;
};

// The whole test over `n` readings: their codes and fitted levels (codes;
// a NaN level or a kNoCode code leaves the reading out). `noiseCodes` is the noise on the input,
// RMS (the fit's residual will do: it only widens the INL's uncertainty and the smoothing). Needs
// at least three codes between the lowest and highest seen; false otherwise.
bool AnalyseCodeDensity(const int* codes, const double* levels, size_t n, double noiseCodes,
                        CodeDensity& density);

// True when the judged code's DNL exceeds kWideDnl by kWideSigmas
// uncertainties.
bool IsWideCode(const CodeDensity& density, int code);

// Readings that would give every judged code a DNL uncertainty of `sigma`.
uint64_t ReadingsForDnlSigma(const CodeDensity& density, double sigma);
