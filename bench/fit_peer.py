#!/usr/bin/env python3
"""What users do today to fit bands: read the spectrum file, fit each spectrum with
scipy.optimize.curve_fit (method trf, the same model, bounds and starting values as
`spectra fit --centres LIST`), write a row per band. The benchmark's reference for `spectra fit`.
    fit_peer.py FILE OUT SHAPE BASELINE CENTRES [SPECTRA]"""
import sys

import numpy as np
from scipy.optimize import curve_fit
from scipy.special import voigt_profile

from peer_reading import read_spectra

LN2 = np.log(2.0)


def voigt(x, c, h, wg, wl):
    sigma, gamma = wg / (2 * np.sqrt(2 * LN2)), wl / 2
    return h * voigt_profile(x - c, sigma, gamma) / voigt_profile(0.0, sigma, gamma)


def main():
    path, out, shape, baseline, centres = sys.argv[1:6]
    assert shape == "voigt" and baseline == "linear", "the benchmark fits Voigt bands on a line"
    values, start, step = read_spectra(path)
    count = int(sys.argv[6]) if len(sys.argv) > 6 else values.shape[0]
    x = np.float32(start) + np.arange(values.shape[1]) * np.float32(step)
    x = x.astype(np.float64)
    centres = [float(c) for c in centres.split(",")]
    bands = len(centres)

    def model(x, *p):
        y = p[4 * bands] + p[4 * bands + 1] * (x - x[0])
        for b in range(bands):
            y = y + voigt(x, *p[4 * b:4 * b + 4])
        return y

    span = x.max() - x.min()
    low = [x.min(), 0, 1e-9 * span, 1e-9 * span] * bands + [-np.inf, -np.inf]
    high = [x.max(), np.inf, np.inf, np.inf] * bands + [np.inf, np.inf]
    with open(out, "w") as stream:
        for s in range(count):
            y = values[s].astype(np.float64)
            slope = (y[-1] - y[0]) / (x[-1] - x[0])
            line = y[0] + slope * (x - x[0])
            above = y - line
            p0 = []
            for c in centres:
                k = int(np.argmin(np.abs(x - c)))
                h = above[k]
                left, right = k, k
                while left > 0 and above[left - 1] > h / 2:
                    left -= 1
                while right < len(x) - 1 and above[right + 1] > h / 2:
                    right += 1
                w = abs(x[right] - x[left]) or 5 * abs(step)
                p0 += [c, max(h, 0.0), w / 2, w / 2]
            p0 += [y[0], slope]
            popt, pcov = curve_fit(model, x, y, p0=np.clip(p0, low, high), bounds=(low, high),
                                   method="trf")
            errors = np.sqrt(np.diag(pcov))
            for b in range(bands):
                stream.write("%d,%d,%s\n" % (s + 1, b + 1, ",".join(
                    "%r,%r" % (popt[4 * b + k], errors[4 * b + k]) for k in range(4))))


main()
