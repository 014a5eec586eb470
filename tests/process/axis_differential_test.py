#!/usr/bin/env python3
"""axis, absorbance, transmittance, kubelka-munk, normalize --msc and despike against numpy.

Usage: axis_differential_test.py SPECTRA. Exits 77 (skipped) when numpy is not installed.
"""
import os
import subprocess
import sys
import tempfile

try:
    import numpy as np
except ImportError as missing:
    print(f"skipped: {missing}")
    sys.exit(77)

SPECTRA = sys.argv[1]
HC = 6.62607015e-34 * 299792458 / 1.602176634e-19 * 1e9  # eV nm, CODATA 2018
random = np.random.default_rng(20270103)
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
    """The values and the grid (SWL, INC) of a layout-2 file the commands wrote."""
    lines = text.split("\n")
    n, m = (int(v) for v in lines[1].split())
    numbers = " ".join(lines[2:]).split()
    values = np.array([float(v.rstrip(".")) for v in numbers[: n * m]], dtype=np.float32)
    return values.reshape(n, m), float(numbers[n * m]), float(numbers[n * m + 1])


def run(*arguments):
    result = subprocess.run([SPECTRA, *arguments], capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(f"spectra {' '.join(arguments)}: {result.stderr}")
    return result.stdout, result.stderr


def run_spectra(*arguments):
    """The values, SWL, INC and standard error of a command that writes spectra."""
    out, err = run(*arguments)
    return (*read_spectra(out), err)


def check_close(name, got, want, tolerance=1e-5):
    want = np.asarray(want, dtype=np.float64)
    got = got.astype(np.float64)
    if got.shape != want.shape:
        failures.append(f"{name}: shape {got.shape}, not {want.shape}")
        return
    if not np.array_equal(np.isnan(got), np.isnan(want)):
        failures.append(f"{name}: NaN at other points")
        return
    finite = ~np.isnan(want)
    scale = max(np.max(np.abs(want[finite]), initial=0), 1e-30)
    worst = np.max(np.abs(got[finite] - want[finite]), initial=0) / scale
    if not worst <= tolerance:
        failures.append(f"{name}: off by {worst:.3g} of the largest magnitude")


def to_nm(x, unit, excitation):
    return {"nm": lambda: x, "um": lambda: x * 1e3, "cm-1": lambda: 1e7 / x,
            "ev": lambda: HC / x, "raman-shift": lambda: 1e7 / (1e7 / excitation - x)}[unit]()


def from_nm(nm, unit, excitation):
    return {"nm": lambda: nm, "um": lambda: nm * 1e-3, "cm-1": lambda: 1e7 / nm,
            "ev": lambda: HC / nm, "raman-shift": lambda: 1e7 / excitation - 1e7 / nm}[unit]()


def axis_oracle(y, grid, source, target, excitation, points=None, step=None, jacobian=False):
    converted = from_nm(to_nm(grid, source, excitation), target, excitation)
    first, last = converted[0], converted[-1]
    if step is not None:
        count = int(np.floor(abs(last - first) / step * (1 + 1e-12))) + 1
        increment = step if last >= first else -step
    else:
        count = points or len(grid)
        increment = (last - first) / (count - 1)
    new = np.clip(first + np.arange(count) * increment, min(first, last), max(first, last))
    order = np.argsort(converted)
    out = np.array([np.interp(new, converted[order], row[order]) for row in y])
    if jacobian:
        out *= np.abs(derivative(new, source, target, excitation))
    return out, first, increment


def derivative(new, source, target, excitation, h=1e-7):
    """d old / d new by a central difference of the maps themselves."""
    step = h * np.maximum(np.abs(new), 1e-3)
    back = lambda x: from_nm(to_nm(x, target, excitation), source, excitation)  # noqa: E731
    return (back(new + step) - back(new - step)) / (2 * step)


def spectra_on(count, points):
    x = np.linspace(0, 1, points)
    rows = []
    for _ in range(count):
        y = 0.2 + 0.3 * x + random.normal(0, 0.01, points)
        for _ in range(3):
            centre, width = random.uniform(0.1, 0.9), random.uniform(0.02, 0.08)
            y += random.uniform(0.2, 1) * np.exp(-((x - centre) / width) ** 2)
        rows.append(y)
    return np.array(rows, dtype=np.float32)


def grid_of(m, start, increment):
    return np.float64(np.float32(start)) + np.arange(m) * np.float64(np.float32(increment))


with tempfile.TemporaryDirectory() as scratch:
    # Rising and falling grids in each unit a file is likely to hold.
    sources = [("nm", 1000.0, 2.5, 400), ("nm", 2500.0, -2.0, 300), ("cm-1", 9000.0, -8.0, 500),
               ("cm-1", 4000.0, 4.0, 256), ("raman-shift", -200.0, 3.0, 400)]
    for trial, (unit, start, increment, points) in enumerate(sources):
        path = os.path.join(scratch, f"axis{trial}.txt")
        values = spectra_on(2, points)
        write_spectra(path, values, start, increment)
        y = values.astype(np.float64)
        grid = grid_of(points, start, increment)
        for target, extra, points_wanted, step, jacobian in [
            ("cm-1" if unit != "cm-1" else "nm", [], None, None, False),
            ("ev", ["--points", "123"], 123, None, False),
            ("um", [], None, None, True),
            ("raman-shift" if unit != "raman-shift" else "nm", ["--step", "7"], None, 7.0, True),
            ("cm-1" if unit != "cm-1" else "ev", ["--jacobian"], None, None, True),
        ]:
            options = ["--from", unit, "--to", target, *extra]
            if jacobian and "--jacobian" not in options:
                options.append("--jacobian")
            if "raman-shift" in (unit, target):
                options += ["--excitation", "785"]
            label = f"axis {' '.join(options)} on {unit} {start} {increment}"
            got, swl, inc, _ = run_spectra("axis", *options, path)
            want, first, want_inc = axis_oracle(y, grid, unit, target, 785, points_wanted, step,
                                                jacobian)
            check_close(label, got, want)
            if not (np.float32(swl) == np.float32(first) and np.float32(inc) == np.float32(want_inc)):
                failures.append(f"{label}: grid {swl} {inc}, not {first} {want_inc}")

    # nm -> cm-1 -> nm with four times the points comes back within interpolation error.
    path = os.path.join(scratch, "smooth.txt")
    x = np.linspace(0, 1, 300)
    values = np.array([1 + np.exp(-((x - 0.4) / 0.1) ** 2)], dtype=np.float32)
    write_spectra(path, values, 1100.0, 4.0)
    wavenumbers = os.path.join(scratch, "wavenumbers.txt")
    with open(wavenumbers, "w") as out:
        out.write(run("axis", "--from", "nm", "--to", "cm-1", "--points", "1200", path)[0])
    back, swl, inc, _ = run_spectra("axis", "--from", "cm-1", "--to", "nm", "--points", "300",
                                    wavenumbers)
    check_close("axis nm -> cm-1 -> nm", back, values, 1e-4)
    if abs(swl - 1100) > 1e-3 or abs(inc - 4) > 1e-5:
        failures.append(f"axis round trip: grid {swl} {inc}, not 1100 4")

    # The quantities, with values at and below zero and reflectances above 1 among them.
    path = os.path.join(scratch, "quantity.txt")
    values = random.uniform(-0.1, 1.2, (3, 200)).astype(np.float32)
    values[0, 5] = 0
    values[1, 7] = 1
    write_spectra(path, values, 2500.0, -5.0)
    y = values.astype(np.float64)
    with np.errstate(divide="ignore", invalid="ignore"):
        cases = [
            (["absorbance"], np.where(y > 0, -np.log10(y), np.nan)),
            (["absorbance", "--percent"], np.where(y > 0, 2 - np.log10(y), np.nan)),
            (["transmittance"], 10 ** -y),
            (["transmittance", "--percent"], 10 ** (2 - y)),
            (["kubelka-munk"], np.where((y > 0) & (y <= 1), (1 - y) ** 2 / (2 * y), np.nan)),
            (["kubelka-munk", "--percent"],
             np.where((y > 0) & (y <= 100), (1 - y / 100) ** 2 / (2 * y / 100), np.nan)),
        ]
    for options, want in cases:
        got, _, _, warning = run_spectra(*options, path)
        check_close(" ".join(options), got, want)
        undefined = int(np.isnan(want).sum())
        if undefined and not warning.startswith(f"spectra: {path}: {undefined} values"):
            failures.append(f"{' '.join(options)}: warning {warning!r}, not of {undefined} values")
        if not undefined and warning:
            failures.append(f"{' '.join(options)}: a warning {warning!r}")

    # Multiplicative scatter correction against the mean and against a reference file.
    for trial, increment in enumerate([1.0, -1.0]):
        path = os.path.join(scratch, f"msc{trial}.txt")
        base = spectra_on(1, 150)[0].astype(np.float64)
        values = np.array([a + b * base + random.normal(0, 0.01, 150)
                           for a, b in [(0.1, 1.2), (-0.3, 0.8), (0.05, 1.0), (0.2, 1.5)]],
                          dtype=np.float32)
        write_spectra(path, values, 900.0, increment)
        y = values.astype(np.float64)
        for options, reference in [([], y.mean(axis=0)), (["--reference", path], y[0])]:
            got, _, _, _ = run_spectra("normalize", "--msc", *options, path)
            want = []
            for row in y:
                b, a = np.polyfit(reference, row, 1)
                want.append((row - a) / b)
            check_close(f"normalize --msc {' '.join(options)} INC {increment}", got, want)

    # Despike: the rules as stated, on noisy Raman-like spectra with spikes put in.
    def despike(row, threshold, width):
        d = np.diff(row)
        mad = np.median(np.abs(d - np.median(d)))
        if mad == 0:
            return row.copy()
        flagged = np.zeros(len(row), dtype=bool)
        flagged[:-1] = np.abs(0.6745 * (d - np.median(d)) / mad) > threshold
        out = row.copy()
        for i in np.nonzero(flagged)[0]:
            near = np.arange(max(i - width, 0), min(i + width, len(row) - 1) + 1)
            near = near[~flagged[near]]
            if len(near):
                out[i] = row[near].mean()
        return out

    for trial, (increment, threshold, width) in enumerate([(1.5, 3.5, 3), (-0.8, 6.0, 5),
                                                           (2.0, 3.5, 1)]):
        path = os.path.join(scratch, f"despike{trial}.txt")
        values = spectra_on(3, 600) * 100
        for row in values:
            for at in random.choice(600, 5, replace=False):
                row[at] += random.uniform(20, 200)
        write_spectra(path, values, 100.0, increment)
        y = values.astype(np.float64)
        options = ["--threshold", str(threshold), "--width", str(width)]
        got, _, _, _ = run_spectra("despike", *options, path)
        check_close(f"despike {' '.join(options)} INC {increment}",
                    got, [despike(row, threshold, width) for row in y])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("axis, quantities, MSC and despike agree with numpy")
