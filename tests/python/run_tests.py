"""Runs one of the Python package's test files with pytest, from the package as the build laid
it out. Exit 77 (skipped, for ctest) where the interpreter lacks pytest or numpy, or the file's
own needs (xarray, dask, distributed) are missing.
Usage: run_tests.py TEST_FILE [MODULE...]"""
import importlib
import sys

for needed in ["pytest", "numpy", *sys.argv[2:]]:
    try:
        importlib.import_module(needed)
    except ImportError as missing:
        print(f"skipped: {missing}")
        sys.exit(77)

import pytest  # noqa: E402

sys.exit(pytest.main(["-q", "-p", "no:cacheprovider", sys.argv[1]]))
