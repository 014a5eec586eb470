#!/usr/bin/env python3
"""Writes a spectrum file of very many small spectra: the shape that makes work and memory grow
with the number of spectra rather than with the bytes.

    bench/many_spectra.py SPECTRA POINTS FILE

Values are short decimals, one spectrum per line; titles are "Spectrum 1", "Spectrum 2", ...
The same arguments always give the same bytes."""
import sys


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    spectra, points, name = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    with open(name, "w", encoding="ascii", newline="\n") as out:
        out.write(f"2\n{spectra} {points}\n")
        chunk = []
        for i in range(spectra):
            chunk.append(" ".join(f"{(i * 7 + k * 3) % 100 / 100:.2f}" for k in range(points)))
            if len(chunk) == 10000:
                out.write("\n".join(chunk) + "\n")
                chunk = []
        if chunk:
            out.write("\n".join(chunk) + "\n")
        out.write("400.0\n1.5\n")
        for start in range(0, spectra, 10000):
            end = min(start + 10000, spectra)
            out.write("".join(f"Spectrum {i + 1}\n" for i in range(start, end)))


if __name__ == "__main__":
    main()
