#!/usr/bin/env python3
"""The script users write today: split the file on blanks, commas and quotes, convert with numpy,
write a wide CSV. The benchmark's reference for `spectra export`.
    export_peer.py FILE OUT"""
import sys

import numpy as np

from peer_reading import read_spectra


def main(path, out):
    block, start, step = read_spectra(path)
    spectra, points = block.shape
    wavelengths = (start + np.arange(points, dtype=np.float64) * step).astype(np.float32)
    header = ','.join(['wavelength'] + ['spectrum %d' % (i + 1) for i in range(spectra)])
    np.savetxt(out, np.column_stack([wavelengths, block.T]), fmt='%.9g', delimiter=',',
               header=header, comments='')


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
