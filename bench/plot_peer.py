#!/usr/bin/env python3
"""The script users write today to look at a spectrum file: split it on blanks, commas and quotes,
convert with numpy, draw every spectrum as a line with matplotlib into a 1200 x 700 PNG. The
benchmark's reference for `spectra plot`.
    plot_peer.py FILE OUT.png"""
import sys

import matplotlib

matplotlib.use('Agg')
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

from peer_reading import read_spectra  # noqa: E402


def main(path, out):
    block, start, step = read_spectra(path)
    points = block.shape[1]
    wavelengths = start + np.arange(points, dtype=np.float64) * step
    figure, axes = plt.subplots(figsize=(12, 7), dpi=100)
    for number, spectrum in enumerate(block, start=1):
        axes.plot(wavelengths, spectrum, linewidth=1, label='Spectrum %d' % number)
    axes.set_xlabel('Wavelength')
    axes.set_ylabel('Value')
    axes.set_title(path)
    figure.savefig(out)


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
