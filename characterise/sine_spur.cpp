/*
 * Weights the values by the window, pads them with zeros, transforms them in place and scans the
 * bins below half the reading rate for the largest magnitude outside the excluded lobes. The
 * window's first term both shapes the weights and scales that magnitude back to a peak amplitude.
 */
#include "characterise/sine_spur.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

constexpr double kTerms[] = {0.27105140069342, 0.43329793923448, 0.21812299954311, 0.06592544638803,
                             0.01081174209837, 0.00077658482522, 0.00001388721735};

// The discrete Fourier transform of `x` in place; its size a power of two.
void Transform(std::vector<std::complex<double>>& x) {
  const size_t n = x.size();
  // Bit-reversed order first, so the stages below can work in place; i < j swaps each pair once.
  // At n = 8, x[1] trades with x[4].
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  // The twiddles once, exp(-2 pi i j / n) for j < n/2; a stage of length L
  // takes every (n/L)th.
  std::vector<std::complex<double>> twiddle(n / 2);
  for (size_t j = 0; j < n / 2; ++j)
    twiddle[j] =
        std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(n));
  for (size_t length = 2; length <= n; length <<= 1) {
    const size_t stride = n / length;
    for (size_t start = 0; start < n; start += length) {
      for (size_t k = 0; k < length / 2; ++k) {
        const std::complex<double> even = x[start + k];
        const std::complex<double> odd = x[start + k + length / 2] * twiddle[k * stride];
        x[start + k] = even + odd;
        x[start + k + length / 2] = even - odd;
      }
    }
  }
}

}  // namespace

double BlackmanHarris7(long n, long size) {
  const double phase = 2 * std::numbers::pi * static_cast<double>(n) / static_cast<double>(size);
  double w = 0, sign = 1;
  for (int k = 0; k < 7; ++k, sign = -sign) w += sign * kTerms[k] * std::cos(k * phase);
  return w;
}

Spur LargestSpur(std::span<const double> values, double interval, double exclude) {
  Spur spur{false, 0, 0};
  const long n = static_cast<long>(values.size());
  // The negated test refuses a NaN interval too.
  if (n < 4 * kWindowLobeBins || !(interval > 0)) return spur;
  size_t padded = 1;
  while (padded < 2 * values.size()) padded <<= 1;
  std::vector<std::complex<double>> x(padded);
  for (long i = 0; i < n; ++i) x[i] = values[i] * BlackmanHarris7(i, n);
  Transform(x);
  const double binHz = 1 / (interval * static_cast<double>(padded));
  // The lobe's width follows the record's length, not the padded one: 5000 readings 1 ms apart
  // give 1.6 Hz, against padded bins of 0.061 Hz.
  const double lobeHz = kWindowLobeBins / (interval * static_cast<double>(n));
  double tallest = -1;
  for (size_t k = 1; k < padded / 2; ++k) {
    const double hz = static_cast<double>(k) * binHz;
    if (hz <= lobeHz || std::abs(hz - exclude) <= lobeHz) continue;
    const double magnitude = std::abs(x[k]);
    if (magnitude > tallest) {
      tallest = magnitude;
      spur.frequency = hz;
    }
  }
  // Still -1 when the lobes covered every bin; an all-zero record gives 0 and counts as found.
  if (tallest < 0) return spur;
  spur.found = true;
  // The weights sum to kTerms[0] n, and a sine puts half its amplitude at the negative frequency,
  // hence the 2.
  spur.amplitude = 2 * tallest / (kTerms[0] * static_cast<double>(n));
  return spur;
}
