"""Runs one of the Python package's test files with pytest, from the package as the build laid
it out. Exit 77 (skipped, for ctest) where the interpreter lacks pytest or numpy, or the file's
own needs (xarray, dask, distributed) are missing.
Usage: run_tests.py TEST_FILE [MODULE...]"""
import importlib
import sys


def main():
    for needed in ["pytest", "numpy", *sys.argv[2:]]:
        try:
            importlib.import_module(needed)
        except ImportError as missing:
            print(f"skipped: {missing}")
            return 77
    import pytest

    return pytest.main(["-q", "-p", "no:cacheprovider", sys.argv[1]])


# Dask's worker processes start by importing this file again (as their main module): they must
# not run the tests themselves.
if __name__ == "__main__":
    sys.exit(main())
