"""specrange.read and specrange.write against the command line: the same values (bit for bit),
grid, titles and messages for every example and for a fixture of each format, write-read round
trips in every format, and the reading letting go of the interpreter."""

import errno
import glob
import json
import os
import subprocess
import sys
import textwrap

import numpy
import pytest

import specrange

SPECTRA = os.environ["SPECTRA"]
EXAMPLES = sorted(glob.glob(os.path.join(os.environ["SPECRANGE_SOURCE"], "examples", "*.txt")))


def spectra(*arguments):
    return subprocess.run([SPECTRA, *arguments], capture_output=True, text=True)


def exported(path):
    """What `spectra export` gives for a spectrum file: the JSON's values, header and titles
    and the CSV's wavelength column, or the message."""
    run = spectra("export", "--format", "json", path)
    if run.returncode != 0:
        return run.stderr.removeprefix("spectra: ").rstrip("\n")
    document = json.loads(run.stdout, parse_int=float)  # "-0" is a negative zero
    csv = spectra("export", path).stdout.splitlines()[1:]
    document["wavelength"] = numpy.array([line.split(",")[0] for line in csv], numpy.float32)
    return document


def assert_same_as_export(got, document):
    assert isinstance(document, dict), document
    numpy.testing.assert_array_equal(
        got.values.view(numpy.uint32),
        numpy.array(document["values"], numpy.float32).reshape(got.values.shape).view(numpy.uint32))
    assert got.values.shape == (document["spectra"], document["points"])
    assert got.values.dtype == numpy.float32 and got.wavelength.dtype == numpy.float32
    numpy.testing.assert_array_equal(got.wavelength, document["wavelength"])
    assert got.titles == document["titles"]
    for name in ("swl", "inc", "ewl"):
        assert getattr(got, name) == float(numpy.float32(document[name])), name


@pytest.mark.parametrize("path", EXAMPLES, ids=os.path.basename)
def test_every_example_reads_as_the_export_writes_it(path):
    document = exported(path)
    if isinstance(document, str):
        with pytest.raises(specrange.FormatError) as raised:
            specrange.read(path)
        assert str(raised.value) == document
    else:
        got = specrange.read(path)
        assert_same_as_export(got, document)
        assert got.flag == document["flag"] and got.source == path
        assert got.format == "spectrum"


# One small file of each table format, each a way its reader is reached: by its first bytes,
# by the name's extension, or by format=.
CSV = "wavelength,first,second\n500,1.5,-2\n510,0.1,3e-3\n520,7,8\n"
CGATS = textwrap.dedent("""\
    CGATS.17
    KEYWORD\t"SPECTRAL_BANDS"
    KEYWORD\t"SPECTRAL_START_NM"
    KEYWORD\t"SPECTRAL_END_NM"
    SPECTRAL_BANDS\t3
    SPECTRAL_START_NM\t400
    SPECTRAL_END_NM\t420
    NUMBER_OF_FIELDS\t4
    BEGIN_DATA_FORMAT
    SAMPLE_NAME\tSPEC_400\tSPEC_410\tSPEC_420
    END_DATA_FORMAT
    NUMBER_OF_SETS\t2
    BEGIN_DATA
    "patch 1"\t0.25\t0.5\t0.75
    "patch 2"\t0.1\t0.2\t0.3
    END_DATA
    """)
JCAMP = textwrap.dedent("""\
    ##TITLE=Holmium filter
    ##JCAMP-DX=4.24
    ##DATA TYPE=UV/VIS SPECTRUM
    ##XUNITS=NANOMETERS
    ##YUNITS=ABSORBANCE
    ##XFACTOR=1
    ##YFACTOR=0.001
    ##FIRSTX=400
    ##LASTX=403
    ##DELTAX=1
    ##NPOINTS=4
    ##XYDATA=(X++(Y..Y))
    400 100 200 333 401
    ##END=
    """)


def fixtures(folder):
    files = {}
    for name, text in (("table.csv", CSV), ("sheet.ti3", CGATS), ("filter.jdx", JCAMP)):
        files[name] = os.path.join(folder, name)
        with open(files[name], "w") as out:
            out.write(text)
    files["export.nc"] = os.path.join(folder, "export.nc")
    assert spectra("export", "--format", "netcdf", "-o", files["export.nc"], EXAMPLES[-1]).returncode == 0
    return files


def test_each_format_reads_as_import_then_export_gives(tmp_path):
    for name, path in fixtures(str(tmp_path)).items():
        imported = str(tmp_path / (name + ".txt"))
        run = spectra("import", "-o", imported, path)
        assert run.returncode == 0, run.stderr
        got = specrange.read(path)
        assert_same_as_export(got, exported(imported))
        assert got.flag is None and got.source == path, name
    jcamp = specrange.read(str(tmp_path / "filter.jdx"))
    assert jcamp.format == "jcamp"
    assert jcamp.metadata == {"XUNITS": "NANOMETERS", "YUNITS": "ABSORBANCE"}


def test_a_table_off_an_even_grid_keeps_its_own_x_values(tmp_path):
    path = tmp_path / "uneven.csv"
    path.write_text("wavelength,a\n500,1\n501,2\n503.5,3\n")
    got = specrange.read(str(path))
    numpy.testing.assert_array_equal(got.wavelength, numpy.float32([500, 501, 503.5]))
    assert (got.swl, got.inc, got.ewl) == (None, None, None)
    # No format states these x values: writing is refused with the import's reason.
    with pytest.raises(specrange.FormatError, match="not equally spaced"):
        specrange.write(str(tmp_path / "out.nc"), got)
    assert not os.path.exists(tmp_path / "out.nc")


def test_choosing_spectra_and_blocks(tmp_path):
    two = EXAMPLES[[os.path.basename(p) for p in EXAMPLES].index("two_spectra.txt")]
    whole = specrange.read(two)
    for chosen, rows in ((2, [1]), ([2, 1], [1, 0]), ("1-2", [0, 1])):
        got = specrange.read(two, spectra=chosen)
        numpy.testing.assert_array_equal(got.values, whole.values[rows])
        assert got.titles == [whole.titles[r] for r in rows]
    # Two blocks on different grids: all of them only with block.
    compound = spectra("export", "--format", "jcamp", two).stdout
    compound = compound.replace("##FIRSTX=4000\n##LASTX=4010\n##DELTAX=2.5\n##NPOINTS=5\n##FIRSTY=0.15",
                                "##FIRSTX=3000\n##LASTX=3010\n##DELTAX=2.5\n##NPOINTS=5\n##FIRSTY=0.15")
    compound = compound.replace("4000 15 25", "3000 15 25")
    path = tmp_path / "grids.jdx"
    path.write_text(compound)
    with pytest.raises(specrange.FormatError, match=r"different grids.* 1 'Sample A' 5 points from 4000 "
                                                    r"to 4010; 2 'Sample B' 5 points from 3000 to 3010"):
        specrange.read(str(path))
    second = specrange.read(str(path), block=2)
    assert second.titles == ["Sample B"] and second.swl == 3000.0
    numpy.testing.assert_array_equal(second.values, whole.values[[1]])


def test_failures_are_the_command_lines(tmp_path):
    short = tmp_path / "short.txt"
    short.write_text("2\n2 3\n1 2 3 4\n")
    bad_csv = tmp_path / "bad.csv"
    bad_csv.write_text("wavelength,a\n500,1\n510,x\n")
    two = EXAMPLES[[os.path.basename(p) for p in EXAMPLES].index("two_spectra.txt")]
    cases = [
        # what, the read, the command line giving the same message
        ("short file", lambda: specrange.read(str(short)), ["export", str(short)]),
        ("bad CSV", lambda: specrange.read(str(bad_csv)), ["import", str(bad_csv)]),
    ]
    for what, call, command in cases:
        with pytest.raises(specrange.FormatError) as raised:
            call()
        assert isinstance(raised.value, ValueError)
        # (The read says what allow_short does where the export says what it writes.)
        message = spectra(*command).stderr.replace("writes them so", "reads them so")
        assert "spectra: " + str(raised.value) + "\n" == message, what
    filled = specrange.read(str(short), allow_short=True)
    numpy.testing.assert_array_equal(filled.values, numpy.float32([[1, 2, 3], [4, 0, 0]]))
    with pytest.raises(specrange.FormatError, match="spectrum 3: the file holds 2 spectra"):
        specrange.read(two, spectra=[1, 3])
    with pytest.raises(specrange.FormatError, match="the format 'opus7' has no reader"):
        specrange.read(two, format="opus7")
    for path, number in ((tmp_path / "missing.txt", errno.ENOENT), (tmp_path, errno.EISDIR)):
        with pytest.raises(OSError) as raised:
            specrange.read(str(path))
        assert raised.value.errno == number and raised.value.filename == str(path)


# Values whose bits a careless writer or reader would change: a negative zero, the smallest
# subnormal, an awkward fraction, the largest float; titles with a quote, a comma and UTF-8.
VALUES = numpy.array([[0.1, -0.0, 1.4e-45, 3.4028235e38], [1 / 3, -2.5, 1e-7, 65504.0]],
                     numpy.float32)
WAVELENGTH = numpy.float32([350.5, 350.25, 350.0, 349.75])
TITLES = ['Sample "A", first', "Probe \u00e9"]


@pytest.mark.parametrize("extension", [".txt", ".csv", ".tsv", ".json", ".ti3", ".jdx", ".nc"])
def test_every_format_written_as_the_export_writes_it(tmp_path, extension):
    # CGATS holds whole rising nanometres only (and refuses other grids with the export's
    # message).
    wavelength = numpy.float32([400, 401, 402, 403]) if extension == ".ti3" else WAVELENGTH
    spectrum_file = str(tmp_path / "source.txt")
    specrange.write(spectrum_file, (VALUES, wavelength, TITLES))
    original = specrange.read(spectrum_file)
    numpy.testing.assert_array_equal(original.values.view(numpy.uint32), VALUES.view(numpy.uint32))
    numpy.testing.assert_array_equal(original.wavelength, wavelength)
    assert original.titles == TITLES and original.swl == float(wavelength[0])
    assert original.inc == float(wavelength[1] - wavelength[0])
    target = str(tmp_path / ("copy" + extension))
    specrange.write(target, original)
    if extension not in (".txt", ".nc"):
        name = {".ti3": "cgats", ".jdx": "jcamp"}.get(extension, extension[1:])
        by_command = str(tmp_path / ("command" + extension))
        assert spectra("export", "--format", name, "-o", by_command, spectrum_file).returncode == 0
        with open(target, "rb") as mine, open(by_command, "rb") as theirs:
            assert mine.read() == theirs.read()
    if extension in (".tsv", ".json"):
        return  # written only
    back = specrange.read(target)
    if extension == ".ti3":
        # What the CGATS pair keeps of these values is theirs to say (a subnormal and 1e-7 do
        # not come back today); the read gives what the import gives.
        imported = str(tmp_path / "imported.txt")
        assert spectra("import", "-o", imported, target).returncode == 0
        assert_same_as_export(back, exported(imported))
        return
    numpy.testing.assert_array_equal(back.values.view(numpy.uint32), VALUES.view(numpy.uint32))
    numpy.testing.assert_array_equal(back.wavelength, wavelength)
    assert back.titles == TITLES


def test_write_refuses_what_no_file_holds(tmp_path):
    cases = [
        ("uneven", (VALUES, numpy.float32([1, 2, 4, 5]), TITLES), "not equally spaced"),
        ("shape", (VALUES, WAVELENGTH[:3], TITLES), "not one row of 3 per title"),
        ("line end", (VALUES, WAVELENGTH, ["a\nb", "c"]), "holds a line end"),
    ]
    for what, spectra_in, message in cases:
        target = tmp_path / (what + ".csv")
        with pytest.raises(specrange.FormatError, match=message):
            specrange.write(str(target), spectra_in)
        assert not target.exists(), what
    with pytest.raises(specrange.FormatError, match="no format is known"):
        specrange.write(str(tmp_path / "x.unknown"), (VALUES, WAVELENGTH, TITLES))
    specrange.write(str(tmp_path / "x.unknown"), (VALUES, WAVELENGTH, TITLES), format="csv")
    assert specrange.read(str(tmp_path / "x.unknown"), format="csv").titles == TITLES


def test_to_xarray_is_the_netcdf_export(tmp_path):
    xarray = pytest.importorskip("xarray")
    pytest.importorskip("netCDF4")
    for path in EXAMPLES:
        if isinstance(exported(path), str):
            continue
        target = str(tmp_path / "export.nc")
        assert spectra("export", "--format", "netcdf", "-o", target, path).returncode == 0
        with xarray.open_dataset(target) as theirs:
            mine = specrange.read(path).to_xarray()
            xarray.testing.assert_identical(mine, theirs.load())
            for name in mine.attrs:
                assert type(mine.attrs[name]) is type(theirs.attrs[name]), name


GIL_CHILD = """
import os, sys, threading
import specrange
# Standard input is a pipe that only this process's main thread fills: the read in the other
# thread waits for it, and the main thread's Python code can run only if that read let go of
# the interpreter.
source, writer = os.pipe()
os.dup2(source, 0)
body = b"2\\n1 200000\\n" + b"0.5 " * 200000 + b"\\n1\\n1\\nlong\\n"
result = {}
reading = threading.Thread(target=lambda: result.update(s=specrange.read("-", format="spectrum")))
reading.start()
written = 0
while written < len(body):
    written += os.write(writer, body[written:written + 4096])
os.close(writer)
reading.join(600)
assert not reading.is_alive() and result["s"].values.shape == (1, 200000)
print("ran beside the read")
"""


def test_reading_lets_other_threads_run():
    # More than a pipe holds goes through it in small writes, each of them Python code run
    # while the read is waiting for the rest.
    run = subprocess.run([sys.executable, "-c", GIL_CHILD], capture_output=True, text=True,
                         timeout=120)
    assert run.returncode == 0 and run.stdout == "ran beside the read\n", run.stderr
