#!/usr/bin/python3
"""An independent four-parameter sine fit of a capture CSV, to check the
figures of `q47 sine` by hand: frequency, amplitude, offset, SINAD and both
ENOBs, by numpy's least squares on each reading's time.

    tools/sine_check.py readings.csv [--conversions | --leave-out-gaps]

Without an option every reading is fitted at its start (the seconds
column). --conversions fits each reading at the mean instant of its
conversions (the first started as the reading before ended, the others
evenly through the reading) and leaves out the first reading and each one
that, or whose predecessor, took half a conversion's time (the median over
the averaging) longer than the median or more, as q47 sine does when the
file has end_seconds. --leave-out-gaps keeps the starts and
drops each reading that comes 1.5 median spacings or more after the one
before, as q47 sine does for a file without ends.
Needs python3-numpy (not needed by the build or the tests)."""
import argparse
import sys

import numpy as np


def read(name):
    """Starts, ends (NaN when not given), averagings and codes (NaN for a time-out)."""
    t, end, n, code = [], [], [], []
    with open(name) as f:
        for line in f:
            if line.startswith("#") or line.startswith("index"):
                continue
            field = line.rstrip("\n").split(",")
            t.append(float(field[1]))
            end.append(float(field[8]) if len(field) > 8 and field[8] != "" else np.nan)
            n.append(max(int(field[4]), 1))
            code.append(float(field[6]) - 32768.0 if field[6] != "" else np.nan)
    return np.array(t), np.array(end), np.array(n), np.array(code)


def by_conversions(t, end, n, y):
    duration = end - t
    ok = ~np.isnan(y)
    interrupted = duration >= np.median(duration[ok]) * (1 + 0.5 / n)
    fine = ok & ~interrupted
    keep = fine.copy()
    keep[0] = False
    keep[1:] &= fine[:-1]
    previous_end = np.concatenate(([np.nan], end[:-1]))
    instant = (previous_end + (n - 1) * t + duration / n * n * (n - 1) / 2) / n
    return instant[keep], y[keep], int((ok & ~keep).sum())


def leave_out_gaps(t, y):
    spacing = np.diff(t)
    keep = np.concatenate(([True], spacing < 1.5 * np.median(spacing)))
    return t[keep], y[keep], int((~keep).sum())


def first_frequency(t, y):
    # The strongest bin of a periodogram on an even grid through the readings.
    grid = np.linspace(t[0], t[-1], min(len(t), 1 << 20))
    even = np.interp(grid, t, y) - y.mean()
    spectrum = np.abs(np.fft.rfft(even * np.hanning(len(even))))
    k = int(np.argmax(spectrum[1:])) + 1
    return k / (grid[-1] - grid[0]) * (len(grid) - 1) / len(grid)


def fit4(t, y, f):
    tc = (t[0] + t[-1]) / 2
    tt = t - tc
    w = 2 * np.pi * f
    a, b, c = np.linalg.lstsq(np.column_stack((np.cos(w * tt), np.sin(w * tt), np.ones_like(tt))),
                              y, rcond=None)[0]
    for _ in range(100):
        cs, sn = np.cos(w * tt), np.sin(w * tt)
        jac = np.column_stack((cs, sn, np.ones_like(tt), tt * (b * cs - a * sn)))
        a, b, c, dw = np.linalg.lstsq(jac, y, rcond=None)[0]
        w += dw
        if abs(dw) * (t[-1] - t[0]) < 1e-10:
            break
    residual = y - (a * np.cos(w * tt) + b * np.sin(w * tt) + c)
    return w / (2 * np.pi), np.hypot(a, b), c, np.sqrt(np.mean(residual ** 2))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("csv")
    choice = parser.add_mutually_exclusive_group()
    choice.add_argument("--conversions", action="store_true")
    choice.add_argument("--leave-out-gaps", action="store_true")
    args = parser.parse_args()
    t, end, n, y = read(args.csv)
    left = 0
    if args.conversions:
        t, y, left = by_conversions(t, end, n, y)
    else:
        t, y = t[~np.isnan(y)], y[~np.isnan(y)]
        if args.leave_out_gaps:
            t, y, left = leave_out_gaps(t, y)
    f, amplitude, offset, noise = fit4(t, y, first_frequency(t, y))
    sinad = 20 * np.log10(amplitude / np.sqrt(2) / noise)
    print(f"readings {len(t)}, left out {left}")
    print(f"frequency {f:.7f} Hz")
    print(f"amplitude {amplitude * 0.000152588:.6f} V ({amplitude:.2f} codes)")
    print(f"offset {offset * 0.000152588:.6f} V")
    print(f"residual {noise:.3f} codes RMS")
    print(f"SINAD {sinad:.2f} dB")
    print(f"ENOB {16 - np.log2(noise * np.sqrt(12)):.3f} bits, from SINAD {(sinad - 1.76) / 6.02:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
