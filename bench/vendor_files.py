#!/usr/bin/env python3
"""Instrument files for the SPC and OPUS import benchmark, from a spectrum file:
   vendor_files.py SPECTRUM_FILE FLOAT_SPC INT32_SPC OPUS_FILE
The spectrum file's spectra become a multifile Galactic SPC (one subfile each, on its grid) in
float32 form and in 32-bit integer form (each subfile scaled by its own exponent); the OPUS file
holds one absorbance block of 1,000,000 points with its data status block."""
import struct
import sys

import numpy as np


def spectrum_file(path):
    with open(path, "rb") as source:
        words = source.read().split(b"\n", 2)
    count, points = (int(w) for w in words[1].split())
    rest = words[2].split(None, count * points + 2)
    values = np.array(rest[: count * points], dtype=np.float64).astype(np.float32)
    start, step = float(rest[count * points]), float(rest[count * points + 1])
    return values.reshape(count, points), start, step


def spc(path, spectra, start, step, integers):
    count, points = spectra.shape
    header = bytearray(512)
    header[0] = 0x04  # several subfiles
    header[1] = 0x4B
    header[3] = 0 if integers else 0x80
    struct.pack_into("<Idd I", header, 4, points, start, start + step * (points - 1), count)
    header[28], header[29] = 3, 2  # nm, absorbance
    header[88:88 + 9] = b"benchmark"
    with open(path, "wb") as out:
        out.write(header)
        for k, y in enumerate(spectra):
            sub = bytearray(32)
            if integers:
                largest = float(np.max(np.abs(y))) or 1.0
                exponent = int(np.floor(np.log2(largest))) + 2
                stored = np.round(y.astype(np.float64) * 2.0 ** (32 - exponent)).astype("<i4")
            else:
                exponent = -128
                stored = y.astype("<f4")
            sub[1] = exponent & 0xFF
            struct.pack_into("<Hff", sub, 2, k, float(k), float(k))
            out.write(sub)
            out.write(stored.tobytes())


def parameters(entries):
    out = b""
    for name, value in entries:
        out += name.encode() + b"\0"
        if isinstance(value, int):
            out += struct.pack("<hhi", 0, 2, value)
        elif isinstance(value, float):
            out += struct.pack("<hhd", 1, 4, value)
        else:
            text = value.encode() + b"\0"
            text += b"\0" * (len(text) % 2)
            out += struct.pack("<hh", 2, len(text) // 2) + text
    return out + b"END\0\0\0\0\0"


def opus(path, points=1_000_000):
    absorbance = 3 | 3 << 2 | 4 << 10
    y = (np.sin(np.arange(points) * 1e-3) + 1.5).astype("<f4").tobytes()
    status = parameters([("DPF", 1), ("NPT", points), ("FXV", 4000.0), ("LXV", 400.0),
                         ("CSF", 1.0), ("DXU", "WN")])
    status += b"\0" * (-len(status) % 4)
    capacity = 4
    directory_end = 24 + 12 * capacity
    entries = [(13 << 10, capacity * 3, 24), (absorbance, points, directory_end),
               (absorbance | 1 << 4, len(status) // 4, directory_end + len(y))]
    with open(path, "wb") as out:
        out.write(b"\x0a\x0a\xfe\xfe" + struct.pack("<diii", 920622.0, 24, capacity, len(entries)))
        directory = b"".join(struct.pack("<Iii", *e) for e in entries)
        out.write(directory + b"\0" * (12 * capacity - len(directory)))
        out.write(y)
        out.write(status)


if __name__ == "__main__":
    spectra, start, step = spectrum_file(sys.argv[1])
    spc(sys.argv[2], spectra, start, step, integers=False)
    spc(sys.argv[3], spectra, start, step, integers=True)
    opus(sys.argv[4])
