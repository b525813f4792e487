/*
 * Turns the amplitudes and residuals of finished fits into decibel and bit figures, decides
 * whether a record can bear them, and picks test frequencies. A verdict from JudgeSineRecord goes
 * to SineVerdictText for its message. Nothing is kept between calls, and CoherentFrequencies
 * writes into the caller's arrays. The ratio functions do not check their inputs: zero noise comes
 * out as infinity.
 */
#include "characterise/sine_figures.h"

#include <cmath>
#include <limits>
#include <numeric>

double SignalToNoiseDb(double amplitude, double noiseRms) {
  return 20 * std::log10(amplitude / std::sqrt(2.0) / noiseRms);
}

double EnobOfNoise(double noiseRmsCodes) {
  return kConverterBits - std::log2(noiseRmsCodes * std::sqrt(12.0));
}

double EnobOfSinad(double sinadDb) {
  return (sinadDb - 1.76) / 6.02;
}

// The RMS of Gaussian noise from v degrees of freedom is known to a share
// 1/sqrt(2v) of itself.
double NoiseDbUncertainty(double freedom) {
  // The slope of 20 log10(x) turns a relative error into dB by 20 / ln 10 = 8.69: 50 degrees of
  // freedom give a share of 0.1, so 0.87 dB.
  return 20 / std::log(10.0) / std::sqrt(2 * freedom);
}

double NoiseBitsUncertainty(double freedom) {
  return 1 / std::log(2.0) / std::sqrt(2 * freedom);
}

double LevelDbc(double amplitude, double fundamental) {
  return 20 * std::log10(amplitude / fundamental);
}

double ThdDbc(const HarmonicFit& fit) {
  double sum = 0;
  for (int k = 2; k <= fit.harmonics; ++k) sum += fit.amplitude[k] * fit.amplitude[k];
  // Returning here keeps a zero fundamental from making 0 / 0, a NaN.
  if (fit.harmonics < 2) return -std::numeric_limits<double>::infinity();
  return 10 * std::log10(sum / (fit.amplitude[1] * fit.amplitude[1]));
}

int LargestHarmonic(const HarmonicFit& fit) {
  // 0 means none yet, so amplitude[0] is never compared; on a tie the lower harmonic stays.
  int largest = 0;
  for (int k = 2; k <= fit.harmonics; ++k)
    if (largest == 0 || fit.amplitude[k] > fit.amplitude[largest]) largest = k;
  return largest;
}

int HarmonicsBelowHalfRate(double frequency, double rate) {
  // Also catches NaN; a zero frequency would otherwise count up to kMaxHarmonics.
  if (!(frequency > 0)) return 1;
  int k = 1;
  while (k < kMaxHarmonics && (k + 1) * frequency < rate / 2) ++k;
  return k;
}

SineVerdict JudgeSineRecord(const SineFit& fit, uint64_t clipped, double span, double rate) {
  if (clipped > 0) return SineVerdict::kClips;
  // The negated comparison also rejects a NaN amplitude or residual.
  if (!fit.ok || !(fit.amplitude >= kMinSineOverNoise * fit.residualRms))
    return SineVerdict::kNoSine;
  if (fit.frequency * span < kMinSinePeriods) return SineVerdict::kTooFewPeriods;
  if (fit.frequency > kMaxSineShareOfRate * rate) return SineVerdict::kNearHalfRate;
  return SineVerdict::kJudged;
}

const char* SineVerdictText(SineVerdict verdict) {
  switch (verdict) {
    case SineVerdict::kJudged:
      return "";
    case SineVerdict::kNoSine:
      return "no sine found in the readings (no signal, one lost in noise, or under two "
             "periods): put a sine on the input (on q47-sim, --generator IN=sine:4.5V:13Hz)";
    case SineVerdict::kClips:
      return "the signal clips at the converter's ends, so the figures would be the "
             "clipping's: lower the level (q47-sim's 3/14 clips: use --generator "
             "IN=sine:4.5V:13Hz)";
    case SineVerdict::kTooFewPeriods:
      return "fewer than 3 periods in the record (a frequency too close to 0): take a "
             "longer record (--seconds) or a higher frequency";
    case SineVerdict::kNearHalfRate:
      return "the frequency lies above 0.4 of the reading rate, too close to its half: "
             "lower the frequency or read faster (--rate)";
  }
  return "";
}

int CoherentFrequencies(double rate, uint64_t readings, double near, double* frequencies,
                        uint64_t* periods, int capacity) {
  if (!(rate > 0) || readings < 4 || capacity <= 0) return 0;
  const double step = rate / static_cast<double>(readings);
  // The odd test matters when the readings are odd in number; for an even number the gcd already
  // excludes even J.
  const auto coherent = [readings](uint64_t j) { return j % 2 == 1 && std::gcd(j, readings) == 1; };
  uint64_t below = static_cast<uint64_t>(std::floor(near / step)), above = below + 1;
  int count = 0;
  uint64_t low[2], high[2];
  int lows = 0, highs = 0;
  // Stopping at 1 keeps the unsigned j from wrapping below 0.
  for (uint64_t j = below; j >= 1 && lows < 2; --j)
    if (coherent(j)) low[lows++] = j;
  for (uint64_t j = above; 2 * j < readings && highs < 2; ++j)
    if (coherent(j)) high[highs++] = j;
  // low holds the nearest J first, so it is read backwards to ascend: 53, 51 becomes 51, 53. A
  // small capacity drops the highest J.
  for (int i = lows - 1; i >= 0 && count < capacity; --i) periods[count++] = low[i];
  for (int i = 0; i < highs && count < capacity; ++i) periods[count++] = high[i];
  for (int i = 0; i < count; ++i) frequencies[i] = static_cast<double>(periods[i]) * step;
  return count;
}
