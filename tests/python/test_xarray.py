"""The xarray engine: found through the entry point, and open_dataset / open_mfdataset giving
what specrange.read gives, for a spectrum file and the tables."""

import os

import numpy
import pytest
import xarray

import specrange

SOURCE = os.environ["SPECRANGE_SOURCE"]
TWO = os.path.join(SOURCE, "examples", "two_spectra.txt")


def test_xarray_finds_the_engine_through_its_entry_point():
    assert "specrange" in xarray.backends.list_engines()
    # And guesses it from a name with no engine given.
    assert xarray.backends.plugins.guess_engine(TWO) == "specrange"


def test_open_dataset_is_to_xarray_for_every_readable_format(tmp_path):
    files = [TWO, str(tmp_path / "two.csv"), str(tmp_path / "two.jdx")]
    for path in files[1:]:
        specrange.write(path, specrange.read(TWO))
    for path in files:
        opened = xarray.open_dataset(path, engine="specrange")
        xarray.testing.assert_identical(opened.load(), specrange.read(path).to_xarray())
    # The reader's own options pass through.
    chosen = xarray.open_dataset(TWO, engine="specrange", spectra="2", drop_variables=["title"])
    assert list(chosen.data_vars) == ["intensity"] and chosen.intensity.shape == (1, 5)


def test_open_mfdataset_puts_the_files_side_by_side(tmp_path):
    other = str(tmp_path / "other.txt")
    values = numpy.float32([[9, 8, 7, 6, 5]])
    wavelength = specrange.read(TWO).wavelength
    specrange.write(other, (values, wavelength, ["Third"]))
    data = xarray.open_mfdataset([TWO, other], engine="specrange", combine="nested",
                                 concat_dim="spectrum")
    assert data.title.values.tolist() == ["Sample A", "Sample B", "Third"]
    numpy.testing.assert_array_equal(
        data.intensity.values, numpy.concatenate([specrange.read(TWO).values, values]))


def test_a_file_that_does_not_read_raises_through_xarray(tmp_path):
    bad = tmp_path / "bad.txt"
    bad.write_text("2\n0 5\n")
    with pytest.raises(specrange.FormatError, match="holds no spectra"):
        xarray.open_dataset(str(bad), engine="specrange")
