// The fastest the simulated board's bus allows. Each port access starts at
// least 1 us after the one before it and a conversion takes 10 us from its
// command write, so one conversion step of GetConv (status reads 1 us apart
// until the ready bit shows, on the tenth, then the 32-bit data read and the
// command write that starts the next conversion) is 12 accesses, 12 us. The
// status read that ends a reading falls inside the next conversion, so
// back-to-back readings of n conversions take 12 n us at best.
#pragma once

constexpr double kIdealConversionUs = 12.0;

// Readings per second at best with `averaging` conversions each.
constexpr double IdealReadingsPerSecond(unsigned averaging) {
  return 1e6 / (kIdealConversionUs * averaging);
}
