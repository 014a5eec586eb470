#!/usr/bin/env python3
"""What users do today for the processing commands: read the file as peer_reading does, call
scipy, write the result as text. The benchmark's reference for `spectra smooth`, `peaks` and
`baseline`.
    process_peer.py smooth|peaks|baseline FILE OUT"""
import sys

import numpy as np
from scipy import signal, sparse
from scipy.sparse import linalg

from peer_reading import read_spectra


def write_spectra(out, values, start, step):
    with open(out, 'w') as stream:
        stream.write('2\n%d %d\n' % values.shape)
        np.savetxt(stream, values.astype(np.float32).reshape(-1, 10), fmt='%.9g')
        stream.write('%r\n%r\n' % (float(start), float(step)))
        stream.write(''.join('spectrum %d\n' % (i + 1) for i in range(values.shape[0])))


def als(y, lam, p, iterations=10):
    n = len(y)
    d = sparse.diags([1, -2, 1], [0, -1, -2], shape=(n, n - 2))
    penalty = lam * d.dot(d.transpose())
    w = np.ones(n)
    for _ in range(iterations):
        z = linalg.spsolve(sparse.csc_matrix(sparse.spdiags(w, 0, n, n) + penalty), w * y)
        w = np.where(y > z, p, 1 - p)
    return z


def main(operation, path, out):
    block, start, step = read_spectra(path)
    y = block.astype(np.float64)
    if operation == 'smooth':
        write_spectra(out, signal.savgol_filter(y, 11, 3, mode='interp', axis=1), start, step)
    elif operation == 'baseline':
        write_spectra(out, y - np.array([als(row, 1e5, 0.01) for row in y]), start, step)
    else:
        with open(out, 'w') as stream:
            stream.write('spectrum,index,wavelength,value,prominence,width,left,right\n')
            for i, row in enumerate(y):
                peaks, found = signal.find_peaks(row, prominence=0.5)
                widths, _, left, right = signal.peak_widths(
                    row, peaks, rel_height=0.5,
                    prominence_data=(found['prominences'], found['left_bases'],
                                     found['right_bases']))
                table = np.column_stack([np.full(len(peaks), i + 1), peaks + 1,
                                         start + peaks * step, row[peaks], found['prominences'],
                                         widths * abs(step), start + left * step,
                                         start + right * step])
                np.savetxt(stream, table, fmt='%.9g', delimiter=',')


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2], sys.argv[3])
