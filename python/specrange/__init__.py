"""Spectrum files in numpy and xarray, read and written by the spectra command line's own code.

    import specrange
    s = specrange.read("sample.txt")       # any file `spectra` reads
    s.values, s.wavelength, s.titles       # float32 (N, M), float32 (M), N titles
    s.to_xarray()                          # the Dataset the netCDF export gives
    specrange.write("sample.nc", s)        # any export format, or the spectrum file (.txt)

Reading and writing let go of the interpreter, so threads read files side by side;
specrange.dask.read_many spreads many files over a Dask cluster.
"""

import os

from ._specrange import FormatError
from . import _specrange

__all__ = ["FormatError", "Spectra", "read", "write", "readers", "formats"]

# The format names write takes (the command line's --to / --format names), by extension where
# format is None.
formats = ("spectrum", "csv", "tsv", "json", "cgats", "jcamp", "netcdf")


def readers():
    """The names read's `format` takes."""
    return list(_specrange.readers())


class Spectra:
    """The spectra of one file: values (float32, N x M), wavelength (float32, M), titles and
    what the source states beside them."""

    __slots__ = ("values", "wavelength", "titles", "flag", "swl", "inc", "ewl", "x_units",
                 "y_units", "metadata", "source", "format")

    def __init__(self, values, wavelength, titles, *, flag=None, swl=None, inc=None, ewl=None,
                 x_units=None, y_units=None, metadata=None, source=None, format=None):
        self.values = values
        self.wavelength = wavelength
        self.titles = list(titles)
        self.flag = flag
        self.swl = swl
        self.inc = inc
        self.ewl = ewl
        self.x_units = x_units
        self.y_units = y_units
        self.metadata = dict(metadata or {})
        self.source = source
        self.format = format

    def __len__(self):
        return len(self.titles)

    def __repr__(self):
        shape = "x".join(str(n) for n in getattr(self.values, "shape", ()))
        return f"<specrange.Spectra {shape} from {self.source!r}>"

    def to_xarray(self):
        """The Dataset the netCDF export of these spectra gives: dims spectrum and wavelength,
        the coordinate wavelength, intensity(spectrum, wavelength) and title(spectrum)."""
        import numpy
        import xarray

        attrs = {"Conventions": "CF-1.8", "source": "" if self.source is None else str(self.source)}
        # The header the export keeps: a table's spectra are written as a spectrum file (flag 2).
        attrs["flag"] = numpy.float32(2.0 if self.flag is None else self.flag)
        for name in ("swl", "inc", "ewl"):
            if getattr(self, name) is not None:
                attrs[name] = numpy.float32(getattr(self, name))
        # A units attribute only where the unit is known, as the export claims none it is not
        # given.
        x_units = _specrange.cf_units(self.x_units or "", False)
        y_units = _specrange.cf_units(self.y_units or "", True)
        wavelength = xarray.Variable(
            "wavelength", numpy.asarray(self.wavelength, dtype=numpy.float32),
            {**({"units": x_units} if x_units else {}), "long_name": "wavelength"})
        return xarray.Dataset(
            {"intensity": (("spectrum", "wavelength"),
                           numpy.asarray(self.values, dtype=numpy.float32),
                           {**({"units": y_units} if y_units else {}),
                            "long_name": "intensity"}),
             "title": (("spectrum",), numpy.array(self.titles, dtype=object),
                       {"long_name": "title"})},
            coords={"wavelength": wavelength}, attrs=attrs)


def _spectrum_numbers(spectra):
    """read's `spectra`: a number, numbers, or the command line's list text ("1-3,7")."""
    if spectra is None:
        return []
    if isinstance(spectra, int):
        return [spectra]
    if isinstance(spectra, str):
        numbers = []
        for run in spectra.split(","):
            first, _, last = run.strip().partition("-")
            try:
                first = int(first)
                last = int(last) if last else first
            except ValueError:
                raise FormatError(f"spectra '{spectra}' is not a list of spectrum numbers "
                                  "(1, 2, ... and runs such as 3-7)") from None
            if last < first:
                raise FormatError(f"spectra '{spectra}': the run {run.strip()} runs backwards")
            numbers.extend(range(first, last + 1))
        return numbers
    return [int(n) for n in spectra]


def _path_bytes(path):
    return os.fsencode(path) if not isinstance(path, bytes) else path


def read(path, *, format=None, block=None, spectra=None, allow_short=False):
    """The spectra of any file the command line reads.

    format: one of readers() (default: told from the file's first bytes, and a .csv/.tsv name,
    else the spectrum file); block: a JCAMP-DX file's spectrum K (from 1), for a file whose
    spectra lie on several grids; spectra: which spectra to keep (from 1: a number, numbers, or
    "1-3,7"); allow_short: values a short spectrum file does not hold read as 0, as they read.
    Raises FormatError with the command line's message, OSError where the file cannot be read.
    """
    return _read(path, format, block, spectra, allow_short, True)


def _read(path, format, block, spectra, allow_short, with_values):
    """read, or with_values False: all but the values (the titles, the grid), which a spectrum
    file gives without converting its values."""
    shown = os.fsdecode(path)
    values, wavelength, titles, flag, grid, x_units, y_units, metadata, source_format = \
        _specrange.read(_path_bytes(path), format or "", int(block or 0),
                        _spectrum_numbers(spectra), bool(allow_short), shown, with_values)
    swl, inc, ewl = grid if grid is not None else (None, None, None)
    return Spectra(values, wavelength, titles, flag=flag, swl=swl, inc=inc, ewl=ewl,
                   x_units=x_units or None, y_units=y_units or None, metadata=metadata,
                   source=shown, format=source_format)


def write(path, spectra, *, format=None):
    """Writes spectra (a Spectra, or a (values, wavelength, titles) tuple) to path, whole or not
    at all, in format (one of `formats`; default: from the extension: .txt the spectrum file,
    .csv, .tsv, .json, .cgats/.ti3/.it8, .jdx/.dx, .nc). Every format states an even grid: an
    uneven one is refused with the command line's message."""
    import numpy

    shown = os.fsdecode(path)
    if format is None:
        format = _specrange.format_of_path(shown)
        if format is None:
            raise FormatError(f"{shown}: no format is known by this name's extension "
                              "(.txt, .csv, .tsv, .json, .cgats, .jdx, .dx, .nc): name one")
    if isinstance(spectra, Spectra):
        values, wavelength, titles = spectra.values, spectra.wavelength, spectra.titles
        grid = None
        if spectra.swl is not None and spectra.inc is not None:
            grid = (spectra.swl, spectra.inc, spectra.ewl if spectra.ewl is not None else 0.0)
        source = spectra.source or ""
        x_units = spectra.x_units or ""
    else:
        values, wavelength, titles = spectra
        grid, source, x_units = None, "", ""
    values = numpy.asarray(values, dtype=numpy.float32)
    if values.ndim == 1:
        values = values.reshape(1, -1)
    titles = [str(t) for t in titles]
    _specrange.write(_path_bytes(path), format, values,
                     numpy.asarray(wavelength, dtype=numpy.float32), titles, grid, source,
                     x_units)
