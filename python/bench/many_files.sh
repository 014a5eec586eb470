#!/bin/sh
# The figures of many small files: a shell loop running `spectra export` once per file against
# `spectra convert`, to CSV and to netCDF. Usage: many_files.sh BUILD_DIR [FILES] (default
# 10000 files of two spectra of 500 points, written under a memory file system where there is
# one, so that the disk's syncing does not stand in for the commands).
set -e
build=$(cd "$1" && pwd) files=${2:-10000}
spectra=$build/spectra
top=$(mktemp -d "${SPECRANGE_BENCH_DIR:-/dev/shm}/many.XXXXXX")
trap 'rm -rf "$top"' EXIT
PYTHONPATH=$build/python /usr/bin/python3 "$(dirname "$0")/make_files.py" "$top/in" "$files"
mkdir "$top/loop-csv" "$top/loop-nc"
/usr/bin/time -f "$files files to CSV, shell loop: %e s" sh -c \
  "for f in '$top'/in/*.txt; do '$spectra' export --format csv -o '$top'/loop-csv/\$(basename \$f .txt).csv \$f; done"
/usr/bin/time -f "$files files to CSV, convert: %e s" "$spectra" convert --to csv --output-dir "$top/csv" -r "$top/in" 2>&1 | tail -1
/usr/bin/time -f "$files files to netCDF, shell loop: %e s" sh -c \
  "for f in '$top'/in/*.txt; do '$spectra' export --format netcdf -o '$top'/loop-nc/\$(basename \$f .txt).nc \$f; done"
/usr/bin/time -f "$files files to netCDF, convert: %e s" "$spectra" convert --to netcdf --output-dir "$top/nc" -r "$top/in" 2>&1 | tail -1
