"""FOLDER COUNT [SPECTRA POINTS]: COUNT spectrum files of random values (numpy's default_rng(1))."""
import os
import sys

import numpy

import specrange

folder, count = sys.argv[1], int(sys.argv[2])
spectra, points = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) > 4 else (2, 500)
os.makedirs(folder, exist_ok=True)
generator = numpy.random.default_rng(1)
wavelength = numpy.float32(400 + numpy.arange(points) * 0.5)
for k in range(count):
    specrange.write(os.path.join(folder, f"f{k:05}.txt"),
                    (generator.random((spectra, points), dtype=numpy.float32), wavelength,
                     [f"spectrum {i + 1}" for i in range(spectra)]))
