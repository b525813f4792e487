// The dynamic figures of a sine record (IEEE Std 1241) from its fits, the
// rules that say whether a record can be judged at all, and coherent test
// frequencies for a rate and a record length.
#pragma once

#include <cstdint>

#include "characterise/sine_fit.h"

// The converter's resolution, bits.
constexpr int kConverterBits = 16;
// A record must hold at least this many periods of the sine.
constexpr double kMinSinePeriods = 3.0;
// The sine may be at most this share of the reading rate (half of it is
// where a sine cannot be told from its alias).
constexpr double kMaxSineShareOfRate = 0.4;
// A fitted sine whose amplitude is not this many times the residual's RMS
// (a SINAD under 17 dB) is the fit's answer to noise, not a sine.
constexpr double kMinSineOverNoise = 10.0;

// 20 log10((amplitude / sqrt 2) / noise): SINAD when `noise` is what the
// four-parameter fit leaves, SNR when it is what the harmonic fit leaves; dB.
double SignalToNoiseDb(double amplitude, double noiseRms);

// IEEE Std 1241's ENOB: N - log2(noise RMS / (1 code / sqrt 12)), noise in
// codes; the full-scale sine's figure, whatever the amplitude.
double EnobOfNoise(double noiseRmsCodes);

// ENOB as (SINAD - 1.76) / 6.02: of the sine as tested.
double EnobOfSinad(double sinadDb);

// One standard deviation of a noise RMS known from `freedom` degrees of
// freedom, in dB (the same for SINAD and SNR) and bits (both ENOBs).
double NoiseDbUncertainty(double freedom);
double NoiseBitsUncertainty(double freedom);

// 20 log10(amplitude / fundamental), dBc.
double LevelDbc(double amplitude, double fundamental);

// Total harmonic distortion of the fit: 10 log10(sum over k >= 2 of A_k^2 /
// A_1^2), dBc; -inf with no harmonic above the fundamental.
double ThdDbc(const HarmonicFit& fit);

// The harmonic at or above the second with the largest level; 0 when none.
int LargestHarmonic(const HarmonicFit& fit);

// How many harmonics (the fundamental included, at most kMaxHarmonics) lie
// below half of `rate` readings a second.
int HarmonicsBelowHalfRate(double frequency, double rate);

enum class SineVerdict {
  kJudged,
  kNoSine,         // no crossings, a fit that failed, or one lost in noise
  kClips,          // readings at the converter's ends
  kTooFewPeriods,  // too close to 0 Hz for the record
  kNearHalfRate,   // too close to half the reading rate
};

// Whether the record can be judged: in that order, the first that fails.
SineVerdict JudgeSineRecord(const SineFit& fit, uint64_t clipped, double span, double rate);

// Why a record is not judged and what to change, one line ("" when judged).
const char* SineVerdictText(SineVerdict verdict);

// Up to `capacity` coherent frequencies near `near`, lowest first: J rate /
// readings with J odd and sharing no factor with the readings, so each of
// the record's readings falls on its own phase of the sine and the record
// holds J whole periods. The two nearest J on either side; the count.
int CoherentFrequencies(double rate, uint64_t readings, double near, double* frequencies,
                        uint64_t* periods, int capacity);
