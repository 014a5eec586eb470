"""spectra convert and spectra stack as a user runs them: outputs named and placed as documented,
each the export's own bytes, failing files reported while the others go on, refusals before
anything is written, an interrupted run leaving nothing half-written, and stack's one netCDF."""

import os
import re
import signal
import subprocess
import time

import numpy
import pytest

import specrange

SPECTRA = os.environ["SPECTRA"]
EXAMPLES = os.path.join(os.environ["SPECRANGE_SOURCE"], "examples")


def spectra(*arguments, **options):
    return subprocess.run([SPECTRA, *arguments], capture_output=True, text=True, **options)


def tree(folder):
    return sorted(os.path.relpath(os.path.join(top, name), folder)
                  for top, _, names in os.walk(folder) for name in names)


def write_spectrum(path, values, wavelength=(400, 401, 402), titles=None):
    values = numpy.float32(values)
    specrange.write(str(path), (values, numpy.float32(wavelength),
                                titles or [f"t{i}" for i in range(len(values))]))


@pytest.fixture
def folder(tmp_path):
    """A tree of inputs with a file that fails in the middle (by name order)."""
    source = tmp_path / "in"
    (source / "deeper").mkdir(parents=True)
    write_spectrum(source / "a.txt", [[1, 2, 3]])
    (source / "b_broken.txt").write_text("2\n1 3\n1 2\n")  # one value short
    write_spectrum(source / "deeper" / "c.txt", [[4, 5, 6], [7, 8, 9]])
    (source / "deeper" / "d.csv").write_text("wavelength,x\n400,1\n401,2\n402,3\n")
    (source / ".hidden.txt").write_text("not an input")
    return source


@pytest.mark.parametrize("form", ["csv", "tsv", "json", "cgats", "jcamp", "netcdf", "spectrum"])
def test_convert_a_tree_with_a_failing_file(folder, tmp_path, form):
    out = tmp_path / "out"
    run = spectra("convert", "--to", form, "--jobs", "3", "--output-dir", str(out),
                  "--recursive", str(folder))
    extension = {"csv": ".csv", "tsv": ".tsv", "json": ".json", "cgats": ".cgats",
                 "jcamp": ".jdx", "netcdf": ".nc", "spectrum": ".txt"}[form]
    assert run.returncode == 1, run.stderr
    lines = run.stderr.splitlines()
    assert lines[0] == (f"spectra: {folder}/b_broken.txt: the file holds 2 of the 3 values its "
                        "header claims (1 x 3); from spectrum 1 point 3 on they would read as 0 "
                        "(--allow-short writes them so)")
    assert re.fullmatch(rf"spectra: converted 3 of 4 files to {form}, 1 failed, [0-9.]+ MB "
                        r"written in [0-9.]+ s", lines[-1]), lines[-1]
    assert len(lines) == 2
    assert tree(out) == sorted(["a" + extension, os.path.join("deeper", "c" + extension),
                                os.path.join("deeper", "d" + extension)])
    if form in ("netcdf", "spectrum"):
        for name in ("a", "deeper/c"):
            numpy.testing.assert_array_equal(specrange.read(str(out / (name + extension))).values,
                                             specrange.read(str(folder / (name + ".txt"))).values)
        return
    # Each output is what `spectra export` writes for its input.
    for name in ("a", "deeper/c"):
        source = str(folder / (name + ".txt"))
        with open(out / (name + extension)) as mine:
            assert mine.read() == spectra("export", "--format", form, source).stdout


def test_outputs_go_beside_the_inputs_without_an_output_dir(folder):
    run = spectra("convert", "--to", "csv", str(folder / "a.txt"), str(folder / "deeper" / "c.txt"))
    assert run.returncode == 0, run.stderr
    assert (folder / "a.csv").exists() and (folder / "deeper" / "c.csv").exists()


def test_clashing_outputs_are_refused_before_anything_is_written(folder, tmp_path):
    cases = [
        # what, arguments, the message's end
        ("one name twice", ["--output-dir", str(tmp_path / "x"), str(folder / "a.txt"),
                            str(folder / "deeper" / "c.txt"), str(folder / "a.txt")],
         "would be written here: nothing was converted"),
        ("an input overwritten", [str(folder / "a.txt"), str(folder / "deeper" / "d.csv")],
         "is an input, which converting"),
    ]
    before = tree(folder)
    for what, arguments, message in cases:
        run = spectra("convert", "--to", "csv", *arguments)
        assert run.returncode == 2 and message in run.stderr, (what, run.stderr)
        assert tree(folder) == before and not (tmp_path / "x").exists(), what


@pytest.mark.parametrize("jobs", ["1", "2"])  # on threads, and in worker processes
def test_an_interrupted_convert_leaves_only_whole_outputs(folder, tmp_path, jobs):
    # The second input is standard input, a pipe that stays open: the run waits there, with the
    # first file converted, until the signal ends it.
    out = tmp_path / "out"
    process = subprocess.Popen([SPECTRA, "convert", "--to", "netcdf", "--jobs", jobs,
                                "--output-dir", str(out), str(folder / "a.txt"), "-"],
                               stdin=subprocess.PIPE, stderr=subprocess.PIPE)
    process.stdin.write(b"2\n1 3\n1 2 3\n")
    process.stdin.flush()
    while not (out / "a.nc").exists():
        assert process.poll() is None
        time.sleep(0.01)
    process.send_signal(signal.SIGINT)
    process.wait()
    process.stdin.close()
    assert process.returncode == -signal.SIGINT
    assert tree(out) == ["a.nc"]  # no temporary file, nothing of standard input's
    assert specrange.read(str(out / "a.nc")).values.tolist() == [[1, 2, 3]]


def test_stack_puts_every_file_in_one_netcdf(tmp_path):
    write_spectrum(tmp_path / "one.txt", [[1, 2, 3]], titles=["first"])
    write_spectrum(tmp_path / "two.txt", [[4, 5, 6], [7, 8, 9]], titles=["a", "b"])
    (tmp_path / "three.csv").write_text("wavelength,c\n400,-1\n401,-2\n402,-3\n")
    names = [str(tmp_path / n) for n in ("one.txt", "two.txt", "three.csv")]
    target = str(tmp_path / "all.nc")
    run = spectra("stack", "-o", target, *names)
    assert run.returncode == 0, run.stderr
    stacked = specrange.read(target)
    assert stacked.titles == [f"{names[0]}: first", f"{names[1]}: a", f"{names[1]}: b",
                              f"{names[2]}: c"]
    numpy.testing.assert_array_equal(stacked.values, [[1, 2, 3], [4, 5, 6], [7, 8, 9], [-1, -2, -3]])
    assert (stacked.swl, stacked.inc, stacked.ewl) == (400.0, 1.0, 402.0)


def test_stack_refuses_another_grid_unless_resampled(tmp_path):
    write_spectrum(tmp_path / "one.txt", [[0, 10, 20, 30]], wavelength=(400, 410, 420, 430))
    write_spectrum(tmp_path / "two.txt", [[5, 6, 7]], wavelength=(425, 415, 405))
    names = [str(tmp_path / "one.txt"), str(tmp_path / "two.txt")]
    target = tmp_path / "all.nc"
    run = spectra("stack", "-o", str(target), *names)
    assert run.returncode == 2 and f"{names[1]}: the spectra lie on another grid" in run.stderr
    assert not target.exists()
    # From the first file's first wavelength in steps of 5, within 405 ... 425 that both cover.
    run = spectra("stack", "--step", "5", "-o", str(target), *names)
    assert run.returncode == 0, run.stderr
    stacked = specrange.read(str(target))
    grid = numpy.float32([405, 410, 415, 420, 425])
    numpy.testing.assert_array_equal(stacked.wavelength, grid)
    numpy.testing.assert_allclose(stacked.values[0], numpy.interp(grid, [400, 410, 420, 430],
                                                                  [0, 10, 20, 30]))
    numpy.testing.assert_allclose(stacked.values[1], numpy.interp(grid, [405, 415, 425], [7, 6, 5]))


def test_the_progress_line_on_a_terminal_is_wiped_at_the_end(folder, tmp_path):
    # Standard error is a terminal; the run waits on standard input (its second file) for as
    # long as it takes the line to show, then finishes.
    pty = pytest.importorskip("pty")
    leader, terminal = pty.openpty()
    process = subprocess.Popen([SPECTRA, "convert", "--to", "csv", "--jobs", "1", "--output-dir",
                                str(tmp_path / "out"), str(folder / "a.txt"), "-"],
                               stdin=subprocess.PIPE, stderr=terminal)
    os.close(terminal)
    shown = b""
    while b"1/2 files" not in shown:
        shown += os.read(leader, 4096)
    process.stdin.write(b"2\n1 3\n1 2 3\n400\n1\nt\n")
    process.stdin.close()
    assert process.wait() == 0
    while True:
        try:
            more = os.read(leader, 4096)
        except OSError:  # the terminal's other side is closed
            break
        if not more:
            break
        shown += more
    os.close(leader)
    text = shown.decode()
    line, _, rest = text.partition("\r\n" if "\r\n" in text else "\n")
    # Redrawn in place with carriage returns, then blanked before the summary.
    assert re.match(r"\r[01]/2 files, ", line), repr(line)
    assert re.search(r"\r +\r", line), repr(line)
    assert re.search(r"spectra: converted 2 of 2 files to csv, 0 failed", text), repr(text)
