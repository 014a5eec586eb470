"""How the peer scripts read a spectrum file, as users' scripts do today: blanks, commas and
quotes all separate numbers, numpy converts them to float32, and the counts come from the head
of the file. Shared by export_peer.py and plot_peer.py."""
import warnings

import numpy as np


def read_spectra(path):
    """The values as an array of N spectra of M points, the start wavelength and the step."""
    with open(path, 'rb') as stream:
        text = stream.read().replace(b',', b' ').replace(b'"', b' ').decode('latin-1')
    with warnings.catch_warnings():
        warnings.simplefilter('ignore')
        values = np.fromstring(text, dtype=np.float32, sep=' ')
    spectra, points = int(values[1]), int(values[2])
    block = values[3:3 + spectra * points].reshape(spectra, points)
    return block, values[3 + spectra * points], values[4 + spectra * points]
