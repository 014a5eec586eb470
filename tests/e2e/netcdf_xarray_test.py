"""The netCDF export as array tools see it: xarray.open_dataset opens it as it is, with the
dimensions, the coordinate, every value bit for bit, the titles and the attributes. And files
that netCDF4 writes as other programs write them, imported as xarray reads them: fill and
missing values, packed integers, either dimension order, netCDF-3; what cannot be read so is
refused naming the attribute, and dimensions the file cannot hold are refused before anything
is allocated for them.
Usage: netcdf_xarray_test.py SPECTRA (exit 77 where xarray or its netCDF engine is missing)"""
import math
import os
import resource
import struct
import subprocess
import sys
import tempfile
import warnings

try:
    import numpy
    import xarray
    import netCDF4  # the engine xarray opens the files with, and the writer of the fixtures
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


# --- Files others write, imported as xarray reads them. ---

def limited_memory():
    # Far less than the claims below would take, and enough to refuse them. A sanitized build
    # reserves terabytes of address space for its shadow memory at start, which any limit on it
    # refuses: there the refusals are checked without one (the plain build holds the bound).
    if os.environ.get("SPECRANGE_SANITIZED"):
        return
    resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))


def run(*arguments, limit=None):
    return subprocess.run([spectra, *arguments], capture_output=True, text=True, preexec_fn=limit)


def float_bits(values):
    # Every NaN as one pattern: a NaN is what is asked for, not its payload.
    return ["nan" if math.isnan(v) else struct.unpack("<I", struct.pack("<f", v))[0]
            for v in values]


def spectra_pair(data, wavelengths, intensity_dimensions=("spectrum", "wavelength"),
                 intensity_type="f4", coordinate_type="f8", fill_value=None):
    data.createDimension("spectrum", 2)
    data.createDimension("wavelength", len(wavelengths))
    axis = data.createVariable("wavelength", coordinate_type, ("wavelength",))
    axis[:] = wavelengths
    return data.createVariable("intensity", intensity_type, intensity_dimensions,
                               fill_value=fill_value)


def filled(data):
    intensity = spectra_pair(data, [400, 410, 420], fill_value=numpy.float32(-999))
    intensity.setncattr("missing_value", numpy.float32(-5))
    intensity[:] = [[1, -999, 3], [-5, 0.1, -999]]


def packed_axis(data):
    intensity = spectra_pair(data, [800, 802, 804, 806], coordinate_type="i4")
    data["wavelength"].setncattr("scale_factor", numpy.float32(0.5))
    intensity[:] = [[1, 2, 3, 4], [5, 6, 7, 8]]


def packed_values(data):
    intensity = spectra_pair(data, [500, 501, 502], intensity_type="i2",
                             fill_value=numpy.int16(-32768))
    intensity.setncattr("scale_factor", numpy.float32(0.25))
    intensity.setncattr("add_offset", numpy.float32(10))
    intensity[:] = [[-32768, 1, 2], [-40, 32767, 0]]


def transposed(data):
    intensity = spectra_pair(data, [400, 450, 500], ("wavelength", "spectrum"))
    intensity[:] = [[1, 4], [2, 5], [3, 6]]
    data.createVariable("spectrum", "i4", ("spectrum",))[:] = [0, 1]  # an index, as xarray adds
    title = data.createVariable("title", str, ("spectrum",))
    title[0] = "first"
    title[1] = "second"


def unsigned_bytes(data):
    intensity = spectra_pair(data, [400, 401], intensity_type="i1")
    intensity.setncattr("_Unsigned", "true")
    intensity[:] = numpy.array([[-1, 5], [-128, 127]], dtype="i1")


def classic(data):
    intensity = spectra_pair(data, [600, 610, 620])
    intensity[:] = [[0.5, -1, 2e30], [3, 4, 5]]
    data.createDimension("length", 5)
    title = data.createVariable("title", "S1", ("spectrum", "length"))
    title[:] = netCDF4.stringtochar(numpy.array(["lamp", "tile"], dtype="S5"))


def one_spectrum(data):
    data.createDimension("wavelength", 3)
    data.createVariable("wavelength", "f8", ("wavelength",))[:] = [700, 701, 702]
    data.createVariable("intensity", "f4", ("wavelength",))[:] = [7, 8, 9]


def text_scale(data):
    spectra_pair(data, [400, 410])[:] = [[1, 2], [3, 4]]
    data["intensity"].setncattr("scale_factor", "0.5")


def two_offsets(data):
    spectra_pair(data, [400, 410])[:] = [[1, 2], [3, 4]]
    data["intensity"].setncattr("add_offset", numpy.array([1.0, 2.0]))


def index_only(data):
    data.createDimension("spectrum", 2)
    data.createDimension("wavelength", 3)
    data.createVariable("spectrum", "f8", ("spectrum",))[:] = [0, 1]
    data.createVariable("intensity", "f4", ("spectrum", "wavelength"))[:] = [[1, 2, 3], [4, 5, 6]]


# A few KiB that claim far more than they hold: chunks never written.
def long_axis(data):
    data.createDimension("spectrum", 1)
    data.createDimension("wavelength", 10**8)
    data.createVariable("wavelength", "f8", ("wavelength",), chunksizes=(1 << 16,))
    data.createVariable("intensity", "f4", ("spectrum", "wavelength"), chunksizes=(1, 1 << 16))


def many_spectra(data):
    data.createDimension("spectrum", 2**48 + 1)
    data.createDimension("wavelength", 3)
    data.createVariable("wavelength", "f8", ("wavelength",))[:] = [400, 410, 420]
    data.createVariable("intensity", "f4", ("spectrum", "wavelength"), chunksizes=(1024, 3))


READ = [
    ("filled", "NETCDF4", filled, None),
    ("packed_axis", "NETCDF4", packed_axis, (400.0, 1.0)),
    ("packed_values", "NETCDF4", packed_values, None),
    ("transposed", "NETCDF4", transposed, None),
    ("unsigned_bytes", "NETCDF4", unsigned_bytes, None),
    ("classic", "NETCDF3_CLASSIC", classic, None),
    ("offsets", "NETCDF3_64BIT_OFFSET", classic, None),
    ("data64", "NETCDF3_64BIT_DATA", classic, None),
    ("one_spectrum", "NETCDF3_CLASSIC", one_spectrum, (700.0, 1.0)),
]
REFUSED = [
    ("text_scale", text_scale, "the attribute scale_factor of intensity is not a number"),
    ("two_offsets", two_offsets,
     "the attribute add_offset of intensity holds 2 values where array tools take one"),
    # Numbers over the spectra are no wavelengths.
    ("index_only", index_only,
     "no numeric variable over a 1-D coordinate (the wavelengths) in the file"),
    ("long_axis", long_axis, "wavelength (wavelength = 100000000) claims 800000000 bytes of "
     "values, more than a file of {size} bytes holds"),
    ("many_spectra", many_spectra, "intensity (spectrum = 281474976710657, wavelength = 3) "
     "claims 3377699720527884 bytes of values, more than a file of {size} bytes holds"),
]


def write_fixture(path, file_format, build):
    data = netCDF4.Dataset(path, "w", format=file_format)
    data.set_auto_maskandscale(False)  # the numbers stored as given
    build(data)
    data.close()


def as_xarray_reads(path):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # a _FillValue and a missing_value: both are NaN
        data = xarray.open_dataset(path)
    intensity = data["intensity"]
    if intensity.ndim == 1:
        intensity = intensity.expand_dims("spectrum")
    intensity = intensity.transpose("spectrum", "wavelength")
    values = [float_bits(row.tolist()) for row in intensity.values.astype("f4")]
    titles = data["title"].values.tolist() if "title" in data else [""] * len(values)
    titles = [t.decode() if isinstance(t, bytes) else t for t in titles]
    data.close()
    return values, titles


def as_imported(folder, path):
    back = os.path.join(folder, "back.txt")
    done = run("import", "-o", back, path)
    if done.returncode != 0:
        return None, None, done.stderr
    table = run("export", back).stdout.splitlines()
    columns = list(zip(*(line.split(",") for line in table[1:])))
    values = [float_bits([float(v) for v in column]) for column in columns[1:]]
    info = run("info", "--csv", back).stdout.splitlines()[1].split(",")
    return values, (table[0].split(",")[1:], float(info[4]), float(info[6])), ""


def check_imports(folder, check):
    for name, file_format, build, grid in READ:
        path = os.path.join(folder, name + ".nc")
        write_fixture(path, file_format, build)
        want, titles = as_xarray_reads(path)
        got, header, problem = as_imported(folder, path)
        check(f"{name}: import", problem, "")
        if problem:
            continue
        check(f"{name}: values", got, want)
        check(f"{name}: titles", header[0], titles)
        if grid is not None:
            check(f"{name}: swl and inc", header[1:], grid)
    for name, build, message in REFUSED:
        path = os.path.join(folder, name + ".nc")
        write_fixture(path, "NETCDF4", build)
        done = run("import", path, limit=limited_memory)
        said = message.format(size=os.path.getsize(path))
        check(f"{name}: refusal", (done.returncode, done.stdout, done.stderr),
              (2, "", f"spectra: {path}: {said}\n"))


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
        check_imports(folder, check)
        if failures:
            print("\n".join(failures))
            return 1
    return 0


sys.exit(main())
