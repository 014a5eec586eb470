#!/usr/bin/env python3
"""The script users write today: split the file on blanks, commas and quotes, convert with numpy,
write a wide CSV. The benchmark's reference for `spectra export`.
    export_peer.py FILE OUT"""
import sys
import warnings

import numpy as np


def main(path, out):
    with open(path, 'rb') as stream:
        text = stream.read().replace(b',', b' ').replace(b'"', b' ').decode('latin-1')
    with warnings.catch_warnings():
        warnings.simplefilter('ignore')
        values = np.fromstring(text, dtype=np.float32, sep=' ')
    spectra, points = int(values[1]), int(values[2])
    block = values[3:3 + spectra * points].reshape(spectra, points)
    start, step = values[3 + spectra * points], values[4 + spectra * points]
    wavelengths = (start + np.arange(points, dtype=np.float64) * step).astype(np.float32)
    header = ','.join(['wavelength'] + ['spectrum %d' % (i + 1) for i in range(spectra)])
    np.savetxt(out, np.column_stack([wavelengths, block.T]), fmt='%.9g', delimiter=',',
               header=header, comments='')


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
