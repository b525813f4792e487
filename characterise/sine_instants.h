// When a reading's value was taken. The board's result is always that of the
// command before: a reading's first conversion is started by the command
// that ends the reading before it, the others by the reading's own commands,
// one after each result it reads, the last of which starts the next
// reading's first. So a reading of n conversions that ran from `start` to
// `end` after one that ended at `previousEnd` holds conversions started at
// previousEnd and at start + k (end - start) / n for k = 1 ... n - 1 (each
// sampled the same short delay after its start, which moves every instant
// alike and so only the phase). A reading's start is not when its value was
// taken: a reading that begins late after a wait between readings (a
// paced one's sleep, the processor lost) holds a value that much older.
#pragma once

// A reading that takes longer than the record's median by this share of one
// conversion's time (the median over the averaging) or more was interrupted:
// the instants of its conversions, and of the next one's first, are not
// known. At averaging 1 that is 1.5 times the median; at 16, 1.03 times,
// since a pause inside a reading moves every conversion after it.
constexpr double kInterruptedConversions = 0.5;

// The mean instant of the conversions of a reading of `averaging`, as above.
double ConversionInstant(double previousEnd, double start, double end, int averaging);

// True when a reading of `averaging` that ran for `duration` was
// interrupted, against the record's median duration.
bool WasInterrupted(double duration, double medianDuration, int averaging);
