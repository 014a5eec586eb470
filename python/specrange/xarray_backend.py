"""xarray's engine "specrange": xarray.open_dataset(path, engine="specrange") opens any file
the spectra command line reads as the Dataset its netCDF export gives (Spectra.to_xarray), and
open_mfdataset(paths, engine="specrange", combine="nested", concat_dim="spectrum") puts the
spectra of many files side by side. xarray finds the engine through the xarray.backends entry
point of the package's .dist-info folder."""

import os

from xarray.backends import BackendEntrypoint

import specrange

# The suffixes open_dataset guesses this engine for when none is named.
_SUFFIXES = (".txt", ".csv", ".tsv", ".cgats", ".cgt", ".ti3", ".it8", ".jdx", ".dx", ".jcamp")


class SpecrangeBackendEntrypoint(BackendEntrypoint):
    description = "Spectrum files (ASCII spectrum file, CSV, CGATS, JCAMP-DX, netCDF) through specrange"
    url = "https://example.org/specrange"
    open_dataset_parameters = ("filename_or_obj", "drop_variables", "format", "block", "spectra",
                               "allow_short")

    def open_dataset(self, filename_or_obj, *, drop_variables=None, format=None, block=None,
                     spectra=None, allow_short=False):
        data = specrange.read(os.fspath(filename_or_obj), format=format, block=block,
                              spectra=spectra, allow_short=allow_short).to_xarray()
        if drop_variables:
            data = data.drop_vars(drop_variables)
        return data

    def guess_can_open(self, filename_or_obj):
        try:
            name = os.fspath(filename_or_obj)
        except TypeError:
            return False
        if isinstance(name, bytes):
            name = os.fsdecode(name)
        return name.lower().endswith(_SUFFIXES)
