#!/usr/bin/env python3
"""What users do today for the axis, quantity, MSC and despike commands: read the file as
peer_reading does, convert with numpy, write the result as text. The benchmark's reference for
`spectra axis --from cm-1 --to nm`, `absorbance`, `kubelka-munk`, `normalize --msc` and
`despike`.
    axis_peer.py axis|absorbance|kubelka-munk|msc|despike FILE OUT"""
import sys

import numpy as np

from peer_reading import read_spectra
from process_peer import write_spectra


def axis(y, start, step):
    """cm-1 to nm, onto an even grid of as many points, from the first converted to the last."""
    grid = np.float64(start) + np.arange(y.shape[1]) * np.float64(step)
    converted = 1e7 / grid
    new = np.linspace(converted[0], converted[-1], y.shape[1])
    order = np.argsort(converted)
    out = np.array([np.interp(new, converted[order], row[order]) for row in y])
    return out, new[0], new[1] - new[0]


def despike(y, threshold=3.5, width=3):
    out = y.copy()
    for row, result in zip(y, out):
        d = np.diff(row)
        median = np.median(d)
        mad = np.median(np.abs(d - median))
        if mad == 0:
            continue
        flagged = np.zeros(len(row), dtype=bool)
        flagged[:-1] = np.abs(0.6745 * (d - median) / mad) > threshold
        for i in np.nonzero(flagged)[0]:
            near = np.arange(max(i - width, 0), min(i + width, len(row) - 1) + 1)
            near = near[~flagged[near]]
            if len(near):
                result[i] = row[near].mean()
    return out


def main(operation, path, out):
    block, start, step = read_spectra(path)
    y = block.astype(np.float64)
    with np.errstate(divide='ignore', invalid='ignore'):
        if operation == 'axis':
            values, start, step = axis(y, start, step)
            write_spectra(out, values, start, step)
        elif operation == 'absorbance':
            write_spectra(out, np.where(y > 0, -np.log10(y), np.nan), start, step)
        elif operation == 'kubelka-munk':
            write_spectra(out, np.where((y > 0) & (y <= 1), (1 - y) ** 2 / (2 * y), np.nan),
                          start, step)
        elif operation == 'msc':
            reference = y.mean(axis=0)
            centred = reference - reference.mean()
            slopes = ((y - y.mean(axis=1, keepdims=True)) @ centred) / (centred @ centred)
            offsets = y.mean(axis=1) - slopes * reference.mean()
            write_spectra(out, (y - offsets[:, None]) / slopes[:, None], start, step)
        elif operation == 'despike':
            write_spectra(out, despike(y), start, step)


if __name__ == '__main__':
    main(*sys.argv[1:])
