#!/usr/bin/env python3
"""The processing commands against numpy and scipy on random spectra.

Usage: differential_test.py SPECTRA. Exits 77 (skipped) when scipy is not installed.
"""
import json
import os
import subprocess
import sys
import tempfile

try:
    import numpy as np
    from scipy import signal
    from scipy import sparse
    from scipy.sparse import linalg
except ImportError as missing:
    print(f"skipped: {missing}")
    sys.exit(77)

SPECTRA = sys.argv[1]
random = np.random.default_rng(20261220)
failures = []


def write_spectra(path, values, start, increment):
    """A layout-2 file whose values are exactly the float32 array."""
    with open(path, "w") as out:
        out.write(f"2\n{values.shape[0]} {values.shape[1]}\n")
        for row in values:
            texts = [str(v) for v in row]  # the shortest text of each single-precision value
            for first in range(0, len(texts), 10):
                out.write(" ".join(texts[first:first + 10]) + "\n")
        out.write(f"{float(np.float32(start))!r}\n{float(np.float32(increment))!r}\n")
        for i in range(values.shape[0]):
            out.write(f"spectrum {i + 1}\n")


def read_spectra(text):
    """The values of a layout-2 file the commands wrote, as float32."""
    fields = text.split("\n")
    n, m = (int(v) for v in fields[1].split())
    numbers = " ".join(fields[2:]).split()
    values = np.array([float(v) for v in numbers[: n * m]], dtype=np.float32)
    return values.reshape(n, m)


def run(*arguments):
    result = subprocess.run([SPECTRA, *arguments], capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(f"spectra {' '.join(arguments)}: {result.stderr}")
    return result.stdout


def check_close(name, got, want, tolerance):
    want = np.asarray(want, dtype=np.float64)
    scale = max(np.max(np.abs(want), axis=-1, keepdims=True).max(), 1e-30)
    worst = np.max(np.abs(got.astype(np.float64) - want)) / scale
    if not worst <= tolerance:
        failures.append(f"{name}: off by {worst:.3g} of the largest magnitude")


def grid_of(m, start, increment):
    """The wavelengths as single precision gives them, computed in double."""
    return np.float64(np.float32(start)) + np.arange(m) * np.float64(np.float32(increment))


def als(y, lam, p, iterations):
    n = len(y)
    d = sparse.diags([1, -2, 1], [0, -1, -2], shape=(n, n - 2))
    penalty = lam * d.dot(d.transpose())
    w = np.ones(n)
    for _ in range(iterations):
        z = linalg.spsolve(sparse.csc_matrix(sparse.spdiags(w, 0, n, n) + penalty), w * y)
        w = np.where(y > z, p, 1 - p)
    return z


def arpls(y, lam, iterations):
    n = len(y)
    d = sparse.diags([1, -2, 1], [0, -1, -2], shape=(n, n - 2))
    penalty = lam * d.dot(d.transpose())
    w = np.ones(n)
    for _ in range(iterations):
        z = linalg.spsolve(sparse.csc_matrix(sparse.spdiags(w, 0, n, n) + penalty), w * y)
        residual = y - z
        below = residual[residual < 0]
        if len(below) < 2:
            break
        m, s = np.mean(below), np.std(below, ddof=1)
        with np.errstate(over="ignore"):
            new = 1 / (1 + np.exp(2 * (residual - (2 * s - m)) / s))
        change = np.linalg.norm(w - new) / np.linalg.norm(w)
        w = new
        if change < 1e-6:
            break
    return z


def noisy_spectra(count, points):
    x = np.linspace(0, 1, points)
    rows = []
    for _ in range(count):
        y = random.normal(0, 0.05, points) + 0.5 * x
        for _ in range(4):
            centre, width = random.uniform(0.1, 0.9), random.uniform(0.005, 0.05)
            y += random.uniform(0.5, 3) * np.exp(-((x - centre) / width) ** 2)
        rows.append(y)
    return np.array(rows, dtype=np.float32)


with tempfile.TemporaryDirectory() as scratch:
    for trial, (count, points, start, increment) in enumerate(
        [(3, 400, 400.0, 0.5), (2, 257, 2500.0, -1.25), (1, 31, 0.0, 1.0)]
    ):
        path = os.path.join(scratch, f"random{trial}.txt")
        values = noisy_spectra(count, points)
        write_spectra(path, values, start, increment)
        y = values.astype(np.float64)
        label = f"{count} x {points}, INC {increment}"

        for window, order, deriv in [(11, 3, 0), (5, 2, 1), (21, 4, 2), (31, 0, 0)]:
            if window > points:
                continue
            got = read_spectra(run("smooth", "--window", str(window), "--order", str(order),
                                   "--deriv", str(deriv), path))
            want = signal.savgol_filter(y, window, order, deriv=deriv, delta=abs(increment),
                                        mode="interp", axis=1)
            check_close(f"smooth {window}/{order}/{deriv} on {label}", got, want, 1e-5)

        grid = grid_of(points, start, increment)
        rising, low, high = (grid, grid[0], grid[-1]) if increment > 0 else \
            (grid[::-1], grid[-1], grid[0])
        for options, first, last, step in [
            (["--points", "100"], low, high, None),
            (["--step", "0.7"], low, high, 0.7),
            (["--step", "0.3", "--from", str(low + 1.0), "--to", str(low + 9.0)],
             low + 1.0, low + 9.0, 0.3),
            (["--points", "9", "--from", str(low + 9.0), "--to", str(low + 1.0)],
             low + 9.0, low + 1.0, None),
        ]:
            got = read_spectra(run("resample", *options, path))
            size = got.shape[1]
            if step is None:
                step = (last - first) / (size - 1)
            elif size != int(np.floor(abs(last - first) / step * (1 + 1e-12))) + 1:
                failures.append(f"resample {' '.join(options)}: {size} points")
            targets = np.clip(first + np.arange(size) * step, low, high)
            rows = y if increment > 0 else y[:, ::-1]
            want = np.array([np.interp(targets, rising, row) for row in rows])
            check_close(f"resample {' '.join(options)} on {label}", got, want, 1e-5)

        if points >= 100:
            got = read_spectra(run("baseline", "--lambda", "1e5", "--p", "0.01", "--keep",
                                   "baseline", path))
            want = np.array([als(row, 1e5, 0.01, 10) for row in y])
            check_close(f"baseline als on {label}", got, want, 1e-3)
            got = read_spectra(run("baseline", "--method", "arpls", "--lambda", "1e4",
                                   "--keep", "baseline", path))
            want = np.array([arpls(row, 1e4, 10) for row in y])
            check_close(f"baseline arpls on {label}", got, want, 1e-3)

        for conditions in [[], ["--prominence", "0.5"], ["--height", "1", "--distance", "7"],
                           ["--width", "3", "--prominence", "0.1"]]:
            rows = [json.loads(line) for line in run("peaks", "--json", *conditions,
                                                     path).splitlines()]
            keywords = {}
            for name, value in zip(conditions[::2], conditions[1::2]):
                keywords[name[2:]] = float(value)
            for i, row in enumerate(y):
                peaks, found = signal.find_peaks(row, **keywords)
                prominence = signal.peak_prominences(row, peaks)[0]
                widths = signal.peak_widths(row, peaks, rel_height=0.5)
                ours = [r for r in rows if r["spectrum"] == i + 1]
                name = f"peaks {' '.join(conditions)} on {label} spectrum {i + 1}"
                if [r["index"] - 1 for r in ours] != list(peaks):
                    failures.append(f"{name}: other peaks")
                    continue
                if len(peaks) == 0:
                    continue
                step = abs(np.float64(np.float32(increment)))
                for key, want in [("prominence", prominence), ("width", widths[0] * step),
                                  ("left", np.float64(np.float32(start)) + widths[2] *
                                   np.float64(np.float32(increment))),
                                  ("right", np.float64(np.float32(start)) + widths[3] *
                                   np.float64(np.float32(increment)))]:
                    got = np.array([r[key] for r in ours])
                    if not np.max(np.abs(got - want)) <= 1e-5 * max(1.0, np.max(np.abs(want))):
                        failures.append(f"{name}: {key} off")

        got = read_spectra(run("mean", "--std", path)) if count > 1 else None
        if got is not None:
            check_close(f"mean on {label}", got[0:1], [y.mean(axis=0)], 1e-5)
            check_close(f"std on {label}", got[1:2], [y.std(axis=0, ddof=1)], 1e-5)

        got = read_spectra(run("normalize", "--max", path))
        check_close(f"normalize --max on {label}", got,
                    y / np.max(np.abs(y), axis=1, keepdims=True), 1e-5)
        got = read_spectra(run("normalize", "--area", path))
        area = np.trapz(y, dx=abs(np.float64(np.float32(increment))), axis=1)[:, None]
        check_close(f"normalize --area on {label}", got, y / area, 1e-5)
        got = read_spectra(run("normalize", "--snv", path))
        check_close(f"normalize --snv on {label}", got,
                    (y - y.mean(axis=1, keepdims=True)) / y.std(axis=1, ddof=1, keepdims=True),
                    1e-5)

        got = read_spectra(run("arith", "divide", path, path))
        check_close(f"arith divide by itself on {label}", got, np.ones_like(y), 1e-7)
        got = read_spectra(run("arith", "subtract", "0.25", path))
        check_close(f"arith subtract on {label}", got, y - 0.25, 1e-7)

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
