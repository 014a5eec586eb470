"""The netCDF export as array tools see it: xarray.open_dataset opens it as it is, with the
dimensions, the coordinate, every value bit for bit, the titles and the attributes.
Usage: netcdf_xarray_test.py SPECTRA (exit 77 where xarray or its netCDF engine is missing)"""
import os
import struct
import subprocess
import sys
import tempfile

try:
    import numpy
    import xarray
    import netCDF4  # noqa: F401  (the engine xarray opens the file with)
except ImportError as missing:
    print(f"skipped: {missing}")
    sys.exit(77)

spectra = sys.argv[1]

# Values whose single-precision bits the report's reading gives: awkward magnitudes, a negative
# zero, a number too large for single precision (an infinity), and a title with a quote and
# UTF-8.
VALUES = [["0.1", "-0.0", "1e30.", "3.4028235e38"], ["1.4e-45", "16777217.", "1e39.", "-2.5"]]
EXPECTED = [[0.1, -0.0, 1e30, 3.4028235e38], [1.4e-45, 16777216.0, float("inf"), -2.5]]
TITLES = ['Sample "A"', "Probe \u00e9"]


def bits(values):
    return [struct.unpack("<I", struct.pack("<f", v))[0] for v in values]


def main():
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "two.txt")
        with open(source, "w", encoding="utf-8", newline="\n") as out:
            out.write("2\n2 4\n" + "\n".join(" ".join(row) for row in VALUES))
            out.write("\n350.5\n-0.25\n" + "\n".join(TITLES) + "\n")
        target = os.path.join(folder, "two.nc")
        subprocess.run([spectra, "export", "--format", "netcdf", "--x-units", "cm-1",
                        "-o", target, source], check=True)
        data = xarray.open_dataset(target)
        failures = []

        def check(what, got, want):
            if got != want:
                failures.append(f"{what}: {got!r}, not {want!r}")

        check("dimensions", dict(data.sizes), {"spectrum": 2, "wavelength": 4})
        check("coordinates", list(data.coords), ["wavelength"])
        wavelength = data["wavelength"]
        check("wavelength type", wavelength.dtype, numpy.dtype("float32"))
        check("wavelength", bits(wavelength.values.tolist()),
              bits([350.5, 350.25, 350.0, 349.75]))
        check("wavelength units", wavelength.attrs.get("units"), "cm-1")
        check("wavelength long_name", wavelength.attrs.get("long_name"), "wavelength")
        intensity = data["intensity"]
        check("intensity dimensions", intensity.dims, ("spectrum", "wavelength"))
        check("intensity type", intensity.dtype, numpy.dtype("float32"))
        for i, row in enumerate(EXPECTED):
            check(f"spectrum {i + 1}", bits(intensity.values[i].tolist()), bits(row))
        check("intensity long_name", intensity.attrs.get("long_name"), "intensity")
        check("titles", data["title"].values.tolist(), TITLES)
        check("Conventions", data.attrs.get("Conventions"), "CF-1.8")
        check("source", data.attrs.get("source"), source)
        header = {name: float(data.attrs.get(name)) for name in ("flag", "swl", "inc", "ewl")}
        check("header", header, {"flag": 2.0, "swl": 350.5, "inc": -0.25, "ewl": 349.75})
        data.close()
        if failures:
            print("\n".join(failures))
            return 1
    return 0


sys.exit(main())
