"""The figures of Python against convert: a loop over specrange.read writing each file with numpy
(CSV) and xarray (netCDF), against `spectra convert`; and 15 larger files read one after another
and on 15 threads. Usage: PYTHONPATH=BUILD/python python3 python_loop.py BUILD [FILES]"""
import os
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

import numpy

import specrange

build, files = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 2000
here = os.path.dirname(os.path.abspath(__file__))
with tempfile.TemporaryDirectory(dir=os.environ.get("SPECRANGE_BENCH_DIR", "/dev/shm")) as top:
    subprocess.run([sys.executable, os.path.join(here, "make_files.py"), f"{top}/in", str(files)],
                   check=True)
    paths = sorted(os.path.join(top, "in", n) for n in os.listdir(f"{top}/in"))
    os.makedirs(f"{top}/csv")
    os.makedirs(f"{top}/nc")

    def timed(what, work):
        start = time.perf_counter()
        work()
        print(f"{files} files {what}: {time.perf_counter() - start:.2f} s")

    def numpy_csv():
        for p in paths:
            s = specrange.read(p)
            numpy.savetxt(f"{top}/csv/{os.path.basename(p)[:-4]}.csv",
                          numpy.column_stack([s.wavelength, s.values.T]), delimiter=",",
                          header="wavelength," + ",".join(s.titles), comments="")

    def xarray_nc():
        for p in paths:
            specrange.read(p).to_xarray().to_netcdf(f"{top}/nc/{os.path.basename(p)[:-4]}.nc")

    spectra = os.path.join(build, "spectra")
    timed("to CSV, Python loop", numpy_csv)
    timed("to CSV, convert", lambda: subprocess.run(
        [spectra, "convert", "--to", "csv", "--output-dir", f"{top}/c", "-r", f"{top}/in"],
        check=True, capture_output=True))
    timed("to netCDF, Python loop", xarray_nc)
    timed("to netCDF, convert", lambda: subprocess.run(
        [spectra, "convert", "--to", "netcdf", "--output-dir", f"{top}/n", "-r", f"{top}/in"],
        check=True, capture_output=True))
    subprocess.run([sys.executable, os.path.join(here, "make_files.py"), f"{top}/big", "15",
                    "200", "4000"], check=True)
    big = sorted(os.path.join(top, "big", n) for n in os.listdir(f"{top}/big"))
    start = time.perf_counter()
    for p in big:
        specrange.read(p)
    alone = time.perf_counter() - start
    start = time.perf_counter()
    with ThreadPoolExecutor(15) as pool:
        list(pool.map(specrange.read, big))
    print(f"15 files of 200 x 4000: one after another {alone:.2f} s, on 15 threads "
          f"{time.perf_counter() - start:.2f} s")
